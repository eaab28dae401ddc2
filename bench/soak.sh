#!/bin/sh
# Hours of traffic, scaled: 1,000 messages a second (with the replies to the
# ten start-up queries every 100 ms) for SECONDS (default 600), monitor
# window open with every filter on. Prints memory once a minute and at the
# end its growth, and how the tool answered a menu click every few hundred
# milliseconds throughout.
# Usage: bench/soak.sh [SECONDS] [BUILD_DIR]
set -e
seconds=${1:-600}
build=${2:-build}
bench="$build/bench/full_link_bench"
set -- --rate 1000 --seconds "$seconds"
if [ -n "$DISPLAY" ]; then "$bench" "$@"; else xvfb-run -a -s "-screen 0 1600x1200x24" "$bench" "$@"; fi
