#!/usr/bin/env bash
# On a machine without an ALSA sequencer the tool says so once on standard
# error, keeps polling quietly and keeps running; the presence poll does not
# try to open the missing sequencer again and again.
#   tests/cli/no-midi-system.sh path/to/QuillonMidiControl   (needs a display)
set -uo pipefail

binary="$1"

if [ -e /dev/snd/seq ]; then
    echo "this machine has a MIDI system; nothing to check"
    exit 0
fi

errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT

# Three presence polls' worth of running.
timeout 3.5 "$binary" > /dev/null 2> "$errors"
status=$?

if [ "$status" -ne 124 ]; then
    echo "expected the tool to keep running, it ended with status $status"; cat "$errors"; exit 1
fi

if [ "$(grep -c '^No MIDI system available: ' "$errors")" -ne 1 ] || grep -q '^ALSA lib' "$errors"; then
    echo "expected one 'No MIDI system available' line and no ALSA complaints, got:"; cat "$errors"; exit 1
fi

# The opens of the sequencer device over two runs of different lengths: the
# first listing's only, however many polls follow.
opens() {
    local log
    log="$(mktemp)"
    strace -f -e trace=open,openat -o "$log" timeout "$1" "$binary" > /dev/null 2>&1
    grep -c '"/dev/snd/seq"' "$log"
    rm -f "$log"
}
short="$(opens 1.5)"
long="$(opens 5.5)"

if [ "$long" -ne "$short" ]; then
    echo "the sequencer was opened $short times in 1.5 s and $long times in 5.5 s; expected no opens after the first listing"
    exit 1
fi

echo "no MIDI system: said once: $(cat "$errors"); sequencer opened $short times in 1.5 s and in 5.5 s"
