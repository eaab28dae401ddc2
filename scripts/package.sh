#!/usr/bin/env bash
# Builds the Debian package of the tool in build-package/ and prints its path.
# Install it with
#   apt-get install ./build-package/quillon-midi-control_*.deb
# The build is the test command's kind (RelWithDebInfo: -O2 -g, as Debian
# builds, with Debian's hardening flags); the program is stripped as Debian
# strips it. Given the directory of an existing build instead
# (scripts/package.sh build), it packages the tool of that build as it is
# configured: the test command does so, so that the package it checks holds
# the program that passed the tests, and the tool is not compiled a second
# time.
# The files in the package carry SOURCE_DATE_EPOCH as their time: taken from
# the environment, else the time of the last commit, else (outside a git
# checkout) the release date in VERSION; so one commit gives one package,
# byte for byte (scripts/check-reproducible.sh checks that).
# Progress goes to standard error, the path alone to standard output.
# Set JOBS to limit the parallel compile jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh > /dev/null

jobs="${JOBS:-$(nproc)}"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
        SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
    else
        SOURCE_DATE_EPOCH="$(date --utc --date="$(sed -n 's/^release-date=//p' VERSION)" +%s)"
    fi
fi
export SOURCE_DATE_EPOCH

if [ $# -gt 0 ]; then
    build="$1"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        echo "package.sh: $build is not a configured build directory" >&2
        exit 2
    fi
else
    build="build-package"
    launcher=()
    if command -v ccache > /dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi

    # Installing (and so packaging) builds only what is installed, not the tests.
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_BENCH=OFF \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${launcher[@]}" > /dev/null
fi

cmake --build "$build" -j "$jobs" --target QuillonMidiControl quillon_package_docs >&2

rm -f "$build"/quillon-midi-control_*.deb
# CPack gives the members of the .deb the permissions the umask leaves.
(cd "$build" && umask 022 && cpack -G DEB > /dev/null)
ls "$build"/quillon-midi-control_*.deb
