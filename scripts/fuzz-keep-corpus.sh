#!/usr/bin/env bash
# Keeps what a long fuzzing run found: adds to the committed seeds in
# fuzz/corpus/<target>/ the inputs of the run's corpus (from
# scripts/fuzz-long.sh: build-fuzz/fuzz-corpus/<target>/, or that of
# FUZZ_BUILD) that reach code the seeds do not (libFuzzer's -merge=1, which
# never removes a seed).
# The smoke run of the test command then starts from them. Inputs longer
# than the fuzzing runs' limit (512 bytes) are not taken.
# Commit the new files afterwards.
# Usage: scripts/fuzz-keep-corpus.sh [target...]   (default: every target built)
#        FUZZ_BUILD=DIR: the fuzz build that scripts/fuzz-long.sh ran
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${FUZZ_BUILD:-$root/build-fuzz}")"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for binary in "$build"/fuzz/fuzz_*; do
        [ -f "$binary" ] && [ -x "$binary" ] && targets+=("$(basename "$binary")")
    done
fi

countFiles() { find "$1" -maxdepth 1 -type f | wc -l; }
countBytes() { find "$1" -type f -printf '%s\n' | awk '{ total += $1 } END { print total + 0 }'; }

printf '%-24s %8s %8s %8s %10s\n' target run before after bytes
for target in "${targets[@]}"; do
    seeds="$root/fuzz/corpus/$target"
    found="$build/fuzz-corpus/$target"
    [ -d "$found" ] || { echo "$target: no corpus in $found (run scripts/fuzz-long.sh first)" >&2; exit 1; }
    mkdir -p "$seeds"
    before="$(countFiles "$seeds")"
    "$build/fuzz/$target" -merge=1 -max_len=512 "$seeds" "$found" > "$build/fuzz-logs/$target.merge.log" 2>&1 || {
        tail -n 5 "$build/fuzz-logs/$target.merge.log" >&2
        exit 1
    }
    printf '%-24s %8s %8s %8s %10s\n' "$target" "$(countFiles "$found")" "$before" "$(countFiles "$seeds")" \
        "$(countBytes "$seeds")"
done
echo "total: $(countBytes "$root/fuzz/corpus") bytes in fuzz/corpus"
