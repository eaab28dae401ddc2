#!/usr/bin/env bash
# Installs what the tool needs, builds it and starts it. With no instrument
# attached it starts against the virtual instrument (Ctrl+Shift+U unplugs it
# and plugs it in again). Extra arguments go to the tool.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build --target QuillonMidiControl -j "$(nproc)"

arguments=("$@")
if ! grep -qsE 'Vardel|Quillon' /proc/asound/cards; then
    echo "No Quillon attached: starting with the virtual instrument."
    arguments=(--virtual-instrument "${arguments[@]}")
fi

if [ -z "${DISPLAY:-}" ]; then
    echo "No display: running under Xvfb."
    exec xvfb-run -a build/app/QuillonMidiControl "${arguments[@]}"
fi
exec build/app/QuillonMidiControl "${arguments[@]}"
