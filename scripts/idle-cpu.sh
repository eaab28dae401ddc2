#!/usr/bin/env bash
# How much CPU the tool uses when nothing happens: starts it under Xvfb with
# the virtual instrument, lets it settle, then reads its CPU time over an idle
# stretch, once with the main window alone and once with the monitor window
# open (clicked open with xdotool). Prints each as a percentage of one core.
#   scripts/idle-cpu.sh [path/to/QuillonMidiControl] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

binary="${1:-build/app/QuillonMidiControl}"
seconds="${2:-20}"

if ! command -v xdotool > /dev/null || ! command -v xvfb-run > /dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends xdotool xvfb xauth > /dev/null
fi

measure() {
    local with_monitor="$1" program="${2:-$binary}"
    xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
        if [ "$3" = baseline ]; then "$0" > /dev/null 2>&1 & else "$0" --virtual-instrument > /dev/null 2>&1 & fi
        tool=$!
        sleep 4
        if [ "$1" = yes ]; then
            # The MONITOR button: the main window sits centred 100 pixels
            # from the top, under a 45-pixel title bar.
            xdotool mousemove 302 345 click 1
            sleep 2
        fi
        # Nanoseconds on a CPU, summed over the threads (the clock ticks of
        # /proc/PID/stat are 10 ms, too coarse for an idle program).
        cpuNs() { cat /proc/$tool/task/*/schedstat | awk "{ ns += \$1 } END { printf \"%d\", ns }"; }
        before=$(cpuNs)
        sleep "$2"
        after=$(cpuNs)
        kill "$tool"; wait "$tool" 2> /dev/null || true
        awk -v ns=$((after - before)) -v s="$2" "BEGIN { printf \"%.3f\", 100 * ns / 1e9 / s }"
    ' "$program" "$with_monitor" "$seconds" "${3:-tool}"
}

echo "idle CPU over ${seconds} s, % of one core ($binary)"
echo "  main window:          $(measure no) %"
echo "  with monitor window:  $(measure yes) %"

baseline="$(dirname "$binary")/../bench/empty_window_baseline"
if [ -x "$baseline" ]; then
    echo "  an empty JUCE window: $(measure no "$baseline" baseline) % (the framework's own floor)"
fi
