#!/usr/bin/env bash
# Checks a built Debian package: the files it installs, its control fields,
# the desktop entry and AppStream metainfo (validated by their tools), the
# man page, the copyright file and the installed program itself.
# Usage: scripts/check-package.sh PACKAGE.deb
set -euo pipefail
deb="$(realpath "$1")"
root="$(cd "$(dirname "$0")/.." && pwd)"
version="$(sed -n 's/^version=//p' "$root/VERSION")"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

echo "== contents"
listing="$(dpkg-deb -c "$deb")"
for path in \
    ./usr/bin/quillon-midi-control \
    ./usr/share/applications/quillon-midi-control.desktop \
    ./usr/share/icons/hicolor/256x256/apps/quillon-midi-control.png \
    ./usr/share/metainfo/example.vardel.quillon_midi_control.metainfo.xml \
    ./usr/share/man/man1/quillon-midi-control.1.gz \
    ./usr/share/doc/quillon-midi-control/copyright; do
    grep -qE " $path\$" <<< "$listing" || fail "missing $path"
done
grep -qE '^-rwxr-xr-x root/root .* ./usr/bin/quillon-midi-control$' <<< "$listing" ||
    fail "the program is not an executable owned by root"

echo "== control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillon-midi-control ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project is $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends="$(field Depends)"
# Found by dpkg-shlibdeps from the linked libraries; the X11 libraries JUCE
# opens at run time and the font configuration it reads are named by hand.
depends_names="$(sed 's/ *([^)]*)//g; s/, */\n/g' <<< "$depends")"
for package in libc6 libstdc++6 libasound2 libfreetype6 libx11-6 fontconfig-config \
    libxext6 libxrender1 libxrandr2 libxinerama1 libxcursor1; do
    grep -qxF "$package" <<< "$depends_names" || fail "Depends lacks $package: $depends"
done
apt-get install --simulate --no-install-recommends "$deb" > /dev/null ||
    fail "apt-get cannot satisfy the package's dependencies"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
share="$unpacked/usr/share"

echo "== desktop entry"
desktop-file-validate "$share/applications/quillon-midi-control.desktop" || fail "desktop-file-validate"
grep -qx 'Categories=AudioVideo;Audio;Midi;Music;' "$share/applications/quillon-midi-control.desktop" || fail "Categories"
grep -qx 'Exec=quillon-midi-control' "$share/applications/quillon-midi-control.desktop" || fail "Exec"

echo "== AppStream metainfo"
appstreamcli validate --no-net "$share/metainfo/example.vardel.quillon_midi_control.metainfo.xml" ||
    fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$share/metainfo/example.vardel.quillon_midi_control.metainfo.xml" ||
    fail "metainfo release is not $version"

echo "== icon"
icon="$share/icons/hicolor/256x256/apps/quillon-midi-control.png"
# PNG signature, then the IHDR width and height as 32-bit big-endian numbers.
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "icon is not a PNG"
[ "$(od -An -j16 -N8 -tx1 "$icon" | tr -d ' \n')" = 0000010000000100 ] || fail "icon is not 256 x 256"

echo "== man page"
man="$share/man/man1/quillon-midi-control.1.gz"
gzip -t "$man" || fail "man page is not gzip"
zcat "$man" | head -n 1 | grep -q "^.TH QUILLON-MIDI-CONTROL 1 .* \"$version\"" || fail "man page header"
for option in help version virtual instrument midi trace; do
    zcat "$man" | grep -q -- "$option" || fail "man page does not mention $option"
done
if command -v groff > /dev/null; then
    warnings="$(zcat "$man" | groff -man -Tutf8 -ww -z 2>&1)"
    [ -z "$warnings" ] || fail "groff: $warnings"
fi

echo "== copyright"
copyright="$share/doc/quillon-midi-control/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$copyright" || fail "copyright has no GPL-3+ paragraph"
grep -q 'GNU GENERAL PUBLIC LICENSE' "$copyright" || fail "copyright lacks the GPL text"
grep -q 'END OF TERMS AND CONDITIONS' "$copyright" || fail "copyright lacks the end of the GPL text"
while IFS= read -r -d '' licence; do
    first="$(grep -m1 -v '^[[:space:]]*$' "$licence" | sed 's/[[:space:]]*$//')"
    grep -qF -- "$first" "$copyright" || fail "copyright lacks ${licence#"$root"/}"
done < <(find "$root/resources" -type f \( -name '*LICENSE*' -o -name '*LICENCE*' -o -name '*OFL*' \) -print0 2> /dev/null)

echo "== installed program"
readelf -S "$unpacked/usr/bin/quillon-midi-control" | grep -qE '\.(symtab|debug_info)( |$)' &&
    fail "the program still carries its symbols or debug information"
out="$(env -u DISPLAY "$unpacked/usr/bin/quillon-midi-control" --version)" || fail "--version exit status"
[ "$out" = "Quillon MIDI Control System $version" ] || fail "--version printed '$out'"

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "== package checks passed: $(basename "$deb")"
