#!/bin/sh
# Pace of the firmware stream (400,000 bytes) in the running tool: idle, and
# with the monitor window open while 2,000 messages a second arrive.
# Usage: bench/firmware-pace.sh [BUILD_DIR]
set -e
build=${1:-build}
bench="$build/bench/firmware_pace_bench"
run() {
    if [ -n "$DISPLAY" ]; then "$bench" "$@"; else xvfb-run -a -s "-screen 0 1600x1200x24" "$bench" "$@"; fi
}
run
run --load 2000 --monitor
