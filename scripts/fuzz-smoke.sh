#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds each, starting from
# its committed seeds (fuzz/corpus/<target>/, read only).
# Usage: scripts/fuzz-smoke.sh BUILD_DIR SECONDS
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build-asan}"
seconds="${2:-10}"

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "No fuzz targets in $build/fuzz" >&2
    exit 1
fi

for target in "${targets[@]}"; do
    [ -x "$target" ] || continue
    echo "fuzz smoke: $(basename "$target") for ${seconds}s"
    corpus="$(mktemp -d)"
    corpora=("$corpus")
    seeds="$root/fuzz/corpus/$(basename "$target")"
    [ -d "$seeds" ] && corpora+=("$seeds")
    "$target" -max_total_time="$seconds" -max_len=512 -print_final_stats=0 "${corpora[@]}" 2>&1 | tail -n 2
    rm -rf "$corpus"
done
