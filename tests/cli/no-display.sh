#!/usr/bin/env bash
# Started without an X display, the tool says so in one line on standard
# error and exits with status 1, before it builds any window.
#   tests/cli/no-display.sh path/to/QuillonMidiControl
set -uo pipefail

binary="$1"
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --virtual-instrument > /dev/null 2> "$errors"
status=$?

if [ "$status" -ne 1 ]; then
    echo "expected exit status 1 without a display, got $status"; cat "$errors"; exit 1
fi

if [ "$(wc -l < "$errors")" -ne 1 ] || ! grep -q '^No display available: ' "$errors"; then
    echo "expected one line starting 'No display available: ', got:"; cat "$errors"; exit 1
fi

echo "no display: exit 1, '$(cat "$errors")'"
