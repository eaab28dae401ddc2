#!/bin/sh
# Makes the desktop icons the Debian package installs, from one drawing:
#   resources/icon/quillon-midi-control.svg        the scalable icon, and the
#                                                  source of all the others;
#   resources/icon/quillon-midi-control-N.png      N x N, for each hicolor size.
# The drawing: the logo's initial "V" in the title typeface
# (resources/EBGaramond12-Regular.otf, its outline copied into the SVG as a
# path, so no font is needed to show it), in the logo's off-white over its
# accent rule, on a rounded dark tile in the tool's background colour. Made
# to be read at small sizes, where the full wordmark of resources/Vardel.png
# (scripts/make-logo.sh) would be too thin.
#
# Only needed to make the icons again; the package uses the committed files.
# Needs Debian's python3-fonttools and librsvg2-bin (installed here if
# missing). Neither output carries a time stamp, so the same inputs give the
# same files.
set -eu

cd "$(dirname "$0")/.."

sizes="16 24 32 48 64 128 256"
out=resources/icon
svg="$out/quillon-midi-control.svg"

if ! /usr/bin/python3 -c 'import fontTools' 2> /dev/null || ! command -v rsvg-convert > /dev/null 2>&1; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3-fonttools librsvg2-bin
fi

# The glyph is set 190 units high per em (the font has 1000), its ink centred
# across the 256-unit tile and its point resting just above the accent rule.
/usr/bin/python3 - resources/EBGaramond12-Regular.otf "$svg" << 'EOF'
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen

fontPath, svgPath = sys.argv[1:]
font = TTFont(fontPath)
glyphs = font.getGlyphSet()
glyph = glyphs[font.getBestCmap()[ord("V")]]

bounds = BoundsPen(glyphs)
glyph.draw(bounds)
xMin, yMin, xMax, yMax = bounds.bounds
scale = 190 / font["head"].unitsPerEm
left = 128 - (xMin + xMax) * scale / 2
baseline = 184 + yMin * scale

outline = SVGPathPen(glyphs, ntos=lambda n: "%g" % n)
glyph.draw(outline)

with open(svgPath, "w", encoding="utf-8") as svg:
    svg.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- Made by scripts/make-icon.sh; edit that script, not this file. -->
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <rect x="8" y="8" width="240" height="240" rx="40" ry="40" fill="#2E3333"/>
  <path fill="#FFFDFA" transform="translate({left:.3f} {baseline:.3f}) scale({scale:g} {-scale:g})"
        d="{outline.getCommands()}"/>
  <rect x="78" y="190" width="100" height="10" fill="#DE6A40"/>
</svg>
""")
EOF
echo "$svg: $(wc -c < "$svg") bytes"

for size in $sizes; do
    png="$out/quillon-midi-control-$size.png"
    rsvg-convert --width "$size" --height "$size" --format png --output "$png" "$svg"
    echo "$png: $(wc -c < "$png") bytes"
done
