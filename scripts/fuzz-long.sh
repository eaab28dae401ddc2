#!/usr/bin/env bash
# Long fuzzing run of the protocol core: builds the libFuzzer targets with
# clang, AddressSanitizer and UBSan in build-fuzz/, then runs each target for
# the given number of seconds (default 600). Crashing inputs land in
# build-fuzz/fuzz-findings/<target>/; the corpus grows in
# build-fuzz/fuzz-corpus/<target>/ and is reused by the next run.
#
# Usage: scripts/fuzz-long.sh [seconds-per-target]
set -euo pipefail

seconds="${1:-600}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
targets=(fuzz_legacy_reply fuzz_ump_frame fuzz_parameter_report fuzz_midi_formatter)

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLON_CORE_ONLY=ON -DQUILLON_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
ninja -C "$build" -j2 "${targets[@]}"

failed=0

for target in "${targets[@]}"; do
    corpus="$build/fuzz-corpus/$target"
    findings="$build/fuzz-findings/$target"
    mkdir -p "$corpus" "$findings"

    echo "== $target for ${seconds}s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
            -artifact_prefix="$findings/" "$corpus"; then
        echo "== $target FAILED: see $findings"
        failed=1
    fi
done

exit "$failed"
