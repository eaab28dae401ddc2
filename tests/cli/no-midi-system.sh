#!/usr/bin/env bash
# On a machine without an ALSA sequencer the tool says so once on standard
# error, keeps polling quietly and keeps running.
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

echo "no MIDI system: said once: $(cat "$errors")"
