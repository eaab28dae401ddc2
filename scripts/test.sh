#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test:
#   1. the whole suite (window tests under Xvfb), with screenshots of the
#      panels left in build/screenshots;
#   2. the window-free core under AddressSanitizer and UndefinedBehaviorSanitizer
#      (clang), with a short smoke run of each fuzz target;
#   3. the core under ThreadSanitizer (the MIDI-thread queue and routing);
#   4. the Debian package, made from the tool of step 1 (built with Debian's
#      hardening flags): its contents, control fields, desktop entry,
#      metainfo, icons, man page, changelog, copyright, hardening and lintian.
# Each build directory is reused on the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"
scripts/install-deps.sh

echo "== Build and test: whole suite"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$jobs"
(cd build && xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure)

echo "== Build and test: core under AddressSanitizer + UBSan, fuzz smoke"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUILLON_CORE_ONLY=ON -DQUILLON_FUZZ=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    "-DCMAKE_C_FLAGS=-fsanitize=address,undefined" > /dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure)
scripts/fuzz-smoke.sh build-asan 10

echo "== Build and test: core under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLON_CORE_ONLY=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
    "-DCMAKE_C_FLAGS=-fsanitize=thread" > /dev/null
cmake --build build-tsan -j "$jobs"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure)

echo "== Debian package: build and check"
scripts/check-package.sh "$(JOBS="$jobs" scripts/package.sh build | tail -n 1)"

echo "== All tests passed"
