#!/bin/sh
# The tool on a full USB MIDI link: about 16,000 short messages a second for
# 10 s (notes, pressure, controllers, with the replies to the ten start-up
# queries mixed in), monitor window open, every filter on, time stamps shown.
# Prints messages per second delivered to the monitor, replies lost, the
# longest click-to-answer time of a menu button, CPU and memory before/after.
# Usage: bench/full-link.sh [BUILD_DIR] [RATE] [SECONDS]
set -e
build=${1:-build}
bench="$build/bench/full_link_bench"
set -- --rate "${2:-16000}" --seconds "${3:-10}"
if [ -n "$DISPLAY" ]; then "$bench" "$@"; else xvfb-run -a -s "-screen 0 1600x1200x24" "$bench" "$@"; fi
