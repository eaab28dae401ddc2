#!/bin/sh
# Renders resources/icon/quillon-midi-control.png, the desktop icon the Debian
# package installs (256 x 256): the logo's initial "V" in the title typeface
# (resources/EBGaramond12-Regular.otf), in the logo's off-white over its
# accent rule, on a rounded dark tile in the tool's background colour.
# Made to be read at small sizes, where the full wordmark of
# resources/Vardel.png (scripts/make-logo.sh) would be too thin.
#
# Only needed to make the icon again; the package uses the committed PNG.
# Needs ImageMagick (Debian package imagemagick, installed here if missing).
# The output carries no time stamps, so the same inputs give the same file.
set -eu

cd "$(dirname "$0")/.."

if ! command -v convert >/dev/null 2>&1; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends imagemagick
fi

convert -size 256x256 xc:none \
    -fill '#2E3333' -draw 'roundrectangle 8,8 247,247 40,40' \
    -font resources/EBGaramond12-Regular.otf -pointsize 190 \
    -fill '#FFFDFA' -gravity center -annotate +0+14 'V' \
    -fill '#DE6A40' -draw 'rectangle 78,190 177,199' \
    -define png:exclude-chunks=date,time -strip \
    PNG32:resources/icon/quillon-midi-control.png

echo "resources/icon/quillon-midi-control.png: $(wc -c < resources/icon/quillon-midi-control.png) bytes"
