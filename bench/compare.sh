#!/usr/bin/env bash
# The tool's performance figures side by side with a general MIDI monitor
# (midisnoop, from Debian) run on the same machine in the same run, as one
# table: a full USB link, the firmware stream under incoming load, idle CPU,
# start-up to a visible window and resident memory after start-up; the
# hour-long soak on request. Installs what it needs (midisnoop, Xvfb);
# expects the tool built in BUILD_DIR (scripts/test.sh builds it).
# Usage: bench/compare.sh [BUILD_DIR] [SOAK_SECONDS]   (SOAK_SECONDS 0: no soak)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
soak="${2:-0}"
tool="$build/app/QuillonMidiControl"

for program in "$tool" "$build/bench/full_link_bench" "$build/bench/firmware_pace_bench" "$build/bench/first_window_probe"; do
    [ -x "$program" ] || { echo "bench/compare.sh: $program is not built" >&2; exit 2; }
done

if ! command -v midisnoop > /dev/null || ! command -v xvfb-run > /dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends midisnoop xvfb xauth > /dev/null
fi

# Start-up to a visible window (ms), resident memory 3 s later (MB) and idle
# CPU over the 20 s after that (% of one core), for one program, each under
# its own X server. The start-up ends at the X server's map of the program's
# first window (bench/first_window_probe hears it as it happens; a polling
# window search would only see it at its next search, tens of milliseconds
# later on a busy start-up).
startIdle() {
    xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
        coproc probe { "$@"; }
        read -r shown pid <&"${probe[0]}"
        if [ "$shown" = - ]; then kill "$pid" 2> /dev/null; echo "- - -"; exit 0; fi
        sleep 3
        rss=$(awk "/VmRSS/ { print \$2 }" "/proc/$pid/status")
        # Nanoseconds on a CPU over the threads, as scripts/idle-cpu.sh reads
        # them: the 10 ms clock ticks of /proc/PID/stat are too coarse here.
        cpuNs() { cat /proc/$pid/task/*/schedstat | awk "{ ns += \$1 } END { printf \"%d\", ns }"; }
        before=$(cpuNs); sleep 20; after=$(cpuNs)
        kill "$pid"; wait 2> /dev/null || true
        awk -v w="$shown" -v r="$rss" -v ns=$((after - before)) \
            "BEGIN { printf \"%.0f %.1f %.3f\n\", w, r / 1024, 100 * ns / 1e9 / 20 }"
    ' bash "$build/bench/first_window_probe" "$@"
}

# The median of three runs of each, tool and peer in turn.
median() { sort -n | sed -n 2p; }
toolRuns=() peerRuns=()
for run in 1 2 3; do
    toolRuns+=("$(startIdle "$tool" --virtual-instrument)")
    peerRuns+=("$(startIdle midisnoop)")
done
column() { printf '%s\n' "${@:2}" | awk -v c="$1" '{ print $c }' | median; }
toolStart=$(column 1 "${toolRuns[@]}") toolRss=$(column 2 "${toolRuns[@]}") toolIdle=$(column 3 "${toolRuns[@]}")
peerStart=$(column 1 "${peerRuns[@]}") peerRss=$(column 2 "${peerRuns[@]}") peerIdle=$(column 3 "${peerRuns[@]}")

# The full link three times: its CPU figure is the median, the click the
# longest of all, lost and not shown the sums.
fullLink=""
for _ in 1 2 3; do fullLink+="$(bench/full-link.sh "$build")"$'\n'; done
linkCpu=$(sed -n 's/.*CPU of the process: \([0-9.]*\)%.*/\1/p' <<< "$fullLink" | median)
linkClick=$(sed -n 's/.*click to answer: longest \([0-9.]*\) ms.*/\1/p' <<< "$fullLink" | sort -g | tail -1)
linkLost=$(sed -n 's/.*handled, \([0-9]*\) lost.*/\1/p' <<< "$fullLink" | awk '{ s += $1 } END { print s }')
linkNotShown=$(sed -n 's/.*reported in the log): \([0-9]*\).*/\1/p' <<< "$fullLink" | awk '{ s += $1 } END { print s }')

pace() {
    xvfb-run -a -s "-screen 0 1600x1200x24" "$build/bench/firmware_pace_bench" --load "$1" --monitor
}
paceReport() {
    local output percent handled notShown unaccounted
    output="$(pace "$1")"
    percent=$(sed -n 's/.* = \([0-9.]*\)% of the nominal.*/\1/p' <<< "$output")
    handled=$(sed -n 's/.*incoming: \([0-9]*\) handled.*/\1/p' <<< "$output")
    notShown=$(sed -n 's/.*handled, \([0-9]*\) counted.*/\1/p' <<< "$output")
    unaccounted=$(sed -n 's/.*lines, \([0-9]*\) unaccounted.*/\1/p' <<< "$output")
    echo "pace $percent %; $handled shown, $notShown counted not shown, $unaccounted lost"
}
pace2000="$(paceReport 2000)"
pace16000="$(paceReport 16000)"

soakCell="not run (bench/compare.sh BUILD_DIR 3600)"
if [ "$soak" -gt 0 ]; then
    soakOutput="$(bench/soak.sh "$soak" "$build")"
    soakGrowth=$(sed -n 's/.*heap in use: before \([0-9.]*\) MB, after \([0-9.]*\) MB; of the growth, the OUT log.s text \([0-9.]*\) MB.*/\1 \2 \3/p' <<< "$soakOutput")
    soakClick=$(sed -n 's/.*click to answer: longest \([0-9.]*\) ms.*/\1/p' <<< "$soakOutput")
    soakCell="$(awk -v g="$soakGrowth" 'BEGIN { split (g, v, " "); printf "heap +%.2f MB apart from the OUT log", v[2] - v[1] - v[3] }') over $soak s; longest click $soakClick ms"
fi

load="$(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores, load average before the run $load"
echo
echo "| figure | this tool | midisnoop | goal |"
echo "|---|---|---|---|"
echo "| full link (16,000 msg/s for 10 s, monitor open, every filter and time stamps on) | ${linkCpu} % of a core; longest click ${linkClick} ms; ${linkLost} replies lost; ${linkNotShown} counted not shown | — | ≤ 15 %, clicks ≤ 20 ms, nothing lost |"
echo "| firmware stream (400 kB) while 2,000 msg/s arrive, monitor open | $pace2000 | — | pace ≥ 99 %, every message shown or counted |"
echo "| firmware stream (400 kB) while 16,000 msg/s arrive, monitor open | $pace16000 | — | pace ≥ 99 %, every message shown or counted |"
echo "| idle, main window, 20 s (median of 3) | ${toolIdle} % of a core | ${peerIdle} % | ≤ 0.1 % |"
echo "| start-up to a visible window (median of 3) | ${toolStart} ms | ${peerStart} ms | ≤ 0.5 × the peer's |"
echo "| resident memory 3 s after start-up | ${toolRss} MB | ${peerRss} MB | ≤ 30 MB |"
echo "| soak, 1,000 msg/s | $soakCell | — | 1 hour: heap growth apart from the OUT log ≤ 1 MB, every click ≤ 100 ms |"
if [ "$soak" -gt 0 ]; then
    echo
    echo "The soak's own report (memory once a minute):"
    echo
    echo "$soakOutput"
fi
