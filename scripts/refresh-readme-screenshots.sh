#!/usr/bin/env bash
# Takes the screenshots the README shows again: runs the window tests that
# write them (under Xvfb, against the virtual instrument) and copies them
# into docs/screenshots/. Commit the changed PNGs afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build --target gui_tests -j "$(nproc)"

shots=(main-window-controls main-window-setup monitor-window version-window)
for shot in "${shots[@]}"; do
    rm -f "build/screenshots/$shot.png"
done

(cd build && xvfb-run -a -s "-screen 0 1600x1200x24" ./tests/gui_tests \
    --gtest_filter='ToolLook.*:PanelEndToEnd.MonitorWindowAndPickerSnapshots')

mkdir -p docs/screenshots
for shot in "${shots[@]}"; do
    cp "build/screenshots/$shot.png" "docs/screenshots/$shot.png"
done
echo "Copied ${#shots[@]} screenshots to docs/screenshots/."
