#!/bin/sh
# Renders resources/Vardel.png, the wide logo in the main window's title bar:
# the maker's name in the title typeface (resources/EBGaramond12-Regular.otf)
# in off-white over an accent rule, on a transparent background.
#
# Only needed to make the logo again; the build uses the committed PNG.
# Needs ImageMagick (Debian package imagemagick, installed here if missing).
# The output carries no time stamps, so the same inputs give the same file.
set -eu

cd "$(dirname "$0")/.."

if ! command -v convert >/dev/null 2>&1; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends imagemagick
fi

convert -size 1018x231 xc:none \
    -font resources/EBGaramond12-Regular.otf -pointsize 176 -kerning 34 \
    -fill '#FFFDFA' -gravity north -annotate +0+12 'VARDEL' \
    -fill '#DE6A40' -draw 'rectangle 259,200 759,206' \
    -define png:exclude-chunks=date,time -strip \
    PNG32:resources/Vardel.png

echo "resources/Vardel.png: $(wc -c < resources/Vardel.png) bytes"
