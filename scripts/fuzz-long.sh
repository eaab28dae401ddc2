#!/usr/bin/env bash
# Long fuzzing run of every entry point that takes bytes from outside: builds
# the libFuzzer targets with clang, AddressSanitizer and UBSan in build-fuzz/,
# then runs the targets one after the other, each for the given number of
# executions (default 10 million), optionally capped in seconds.
#
# The corpus of each target is kept in build-fuzz/fuzz-corpus/<target>/ and
# grows from run to run; the first run starts it from the committed seeds in
# fuzz/corpus/<target>/. Inputs that crash or break a checked result land in
# build-fuzz/fuzz-findings/<target>/, the fuzzer's output in
# build-fuzz/fuzz-logs/<target>.log. A table of executions, time, corpus size
# and findings per target closes the run.
#
# Usage: scripts/fuzz-long.sh [runs-per-target] [max-seconds-per-target] [target...]
#        (max-seconds 0: no time cap; no target named: every target)
# FUZZ_BUILD=DIR runs the targets of an existing fuzz build instead (the test
# command's build-asan/ has them), without building; the corpus, findings and
# logs then go under DIR.
set -euo pipefail

runs="${1:-10000000}"
seconds="${2:-0}"
shift $(( $# > 2 ? 2 : $# ))
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${FUZZ_BUILD:-$root/build-fuzz}")"

if [ -z "${FUZZ_BUILD:-}" ]; then
    launcher=()
    if command -v ccache > /dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUILLON_CORE_ONLY=ON -DQUILLON_FUZZ=ON \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" > /dev/null
    ninja -C "$build" -j2 fuzz_targets
fi

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for binary in "$build"/fuzz/fuzz_*; do
        [ -f "$binary" ] && [ -x "$binary" ] && targets+=("$(basename "$binary")")
    done
fi

countFiles() { find "$1" -maxdepth 1 -type f | wc -l; }

summary="$(printf '%-24s %12s %8s %10s %8s %9s' target executions seconds "exec/s" corpus findings)"
failed=0

for target in "${targets[@]}"; do
    corpus="$build/fuzz-corpus/$target"
    seeds="$root/fuzz/corpus/$target"
    findings="$build/fuzz-findings/$target"
    log="$build/fuzz-logs/$target.log"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"

    # The seeds are read; new inputs go to the kept corpus only.
    corpora=("$corpus")
    [ -d "$seeds" ] && corpora+=("$seeds")

    findingsBefore="$(countFiles "$findings")"
    echo "== $target: $runs runs$([ "$seconds" != 0 ] && echo ", at most ${seconds}s")"
    start="$(date +%s%N)"
    status=0
    "$build/fuzz/$target" -runs="$runs" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
        -artifact_prefix="$findings/" "${corpora[@]}" > "$log" 2>&1 || status=$?
    elapsed="$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')"

    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    executions="${executions:-?}"
    rate="?"
    [ "$executions" != "?" ] && rate="$(awk -v n="$executions" -v t="$elapsed" 'BEGIN { printf "%d", (t > 0 ? n / t : 0) }')"
    newFindings=$(( $(countFiles "$findings") - findingsBefore ))

    line="$(printf '%-24s %12s %8.0f %10s %8s %9s' "$target" "$executions" "$elapsed" "$rate" \
        "$(countFiles "$corpus")" "$newFindings")"
    echo "$line"
    summary+=$'\n'"$line"

    if [ "$status" -ne 0 ] || [ "$newFindings" -ne 0 ]; then
        echo "== $target FAILED (exit $status): see $findings and $log"
        grep -E "ERROR|wrong result|SUMMARY" "$log" | head -n 5 || true
        failed=1
    fi
done

echo
echo "$summary"
exit "$failed"
