#!/usr/bin/env bash
# Checks a built Debian package: the files it installs, its control fields,
# the desktop entry and AppStream metainfo (validated by their tools), the
# icons, the man page, the changelog, the copyright file, the installed
# program itself and its hardening (hardening-check), and the whole package
# as Debian checks one (lintian: no error, no warning, no hardening tag).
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
    ./usr/share/icons/hicolor/scalable/apps/quillon-midi-control.svg \
    ./usr/share/metainfo/example.vardel.quillon_midi_control.metainfo.xml \
    ./usr/share/man/man1/quillon-midi-control.1.gz \
    ./usr/share/doc/quillon-midi-control/changelog.gz \
    ./usr/share/doc/quillon-midi-control/copyright; do
    grep -qE " $path\$" <<< "$listing" || fail "missing $path"
done
grep -qE '^-rwxr-xr-x root/root .* ./usr/bin/quillon-midi-control$' <<< "$listing" ||
    fail "the program is not an executable owned by root"
icon_sizes=(16 24 32 48 64 128 256)
for size in "${icon_sizes[@]}"; do
    grep -qE " ./usr/share/icons/hicolor/${size}x${size}/apps/quillon-midi-control.png\$" <<< "$listing" ||
        fail "missing the ${size} x ${size} icon"
done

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
# Offline: the screenshots' addresses are not fetched.
metainfo="$share/metainfo/example.vardel.quillon_midi_control.metainfo.xml"
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate"
release_date="$(sed -n 's/^release-date=//p' "$root/VERSION")"
grep -q "<release version=\"$version\" date=\"$release_date\"" "$metainfo" ||
    fail "metainfo release is not $version of $release_date"
grep -qE '<screenshot type="default">' "$metainfo" || fail "metainfo has no default screenshot"

echo "== icons"
for size in "${icon_sizes[@]}"; do
    icon="$share/icons/hicolor/${size}x${size}/apps/quillon-midi-control.png"
    [ -f "$icon" ] || continue
    # PNG signature, then the IHDR width and height as 32-bit big-endian numbers.
    [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "icon $size is not a PNG"
    [ "$(od -An -j16 -N8 -tu4 --endian=big "$icon" | xargs)" = "$size $size" ] || fail "icon $size is not $size x $size"
done
svg="$share/icons/hicolor/scalable/apps/quillon-midi-control.svg"
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || fail "the scalable icon is not an SVG"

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

echo "== changelog"
changelog="$share/doc/quillon-midi-control/changelog.gz"
if [ -f "$changelog" ]; then
    gzip -t "$changelog" || fail "changelog is not gzip"
    # A gzip header's time stamp is bytes 4 to 7; -n leaves them zero.
    [ "$(od -An -j4 -N4 -tx1 "$changelog" | tr -d ' \n')" = 00000000 ] || fail "changelog.gz carries a time stamp"
    zcat "$changelog" | head -n 1 | grep -qx "quillon-midi-control ($version) unstable; urgency=medium" ||
        fail "changelog's first entry is not $version"
    signature="$(zcat "$changelog" | grep -m1 '^ -- ' || true)"
    [[ "$signature" =~ ^\ --\ .+\ \<.+\>\ \ (.*)$ ]] &&
        [ "${BASH_REMATCH[1]}" = "$(date --utc --rfc-email --date="$release_date")" ] ||
        fail "changelog's entry is not signed on $release_date: '$signature'"
fi

echo "== copyright"
copyright="$share/doc/quillon-midi-control/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$copyright" || fail "copyright has no GPL-3+ paragraph"
# The GPL's notice, pointing to the full text Debian installs, not the text itself.
grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" || fail "copyright does not point to the GPL's text"
grep -q 'END OF TERMS AND CONDITIONS' "$copyright" && fail "copyright holds the GPL's full text"
while IFS= read -r -d '' licence; do
    first="$(grep -m1 -v '^[[:space:]]*$' "$licence" | sed 's/[[:space:]]*$//')"
    grep -qF -- "$first" "$copyright" || fail "copyright lacks ${licence#"$root"/}"
done < <(find "$root/resources" -type f \( -name '*LICENSE*' -o -name '*LICENCE*' -o -name '*OFL*' \) -print0 2> /dev/null)

echo "== installed program"
program="$unpacked/usr/bin/quillon-midi-control"
readelf -S "$program" | grep -qE '\.(symtab|debug_info|comment)( |$)' &&
    fail "the program still carries its symbols, debug information or compiler notes"
grep -qF "$root" "$program" && fail "the program holds the path of the source folder $root"
out="$(env -u DISPLAY "$program" --version)" || fail "--version exit status"
[ "$out" = "Quillon MIDI Control System $version" ] || fail "--version printed '$out'"

echo "== hardening"
# PIE, stack protector, fortified functions, RELRO, immediate binding and
# stack clash protection: each must be found.
# Control-flow protection is checked apart: hardening-check looks for the
# program's IBT/SHSTK marking, which the linker sets only when every object
# linked has it, and Debian 12's C start files (Scrt1.o, crti.o, crtn.o) do
# not. The code compiled with -fcf-protection marks each branch target with
# an ENDBR64 instruction instead: tens of thousands in this program, against
# the couple that the compiler's own start files bring without it.
hardening-check --nocfprotection "$program" || fail "hardening-check"
if [ "$(dpkg --print-architecture)" = amd64 ]; then
    branch_targets="$(objdump -d --no-show-raw-insn "$program" | grep -c endbr64 || true)"
    echo " Control-flow protection: $branch_targets branch targets marked with ENDBR64"
    [ "$branch_targets" -gt 1000 ] || fail "the program is not built with control-flow protection"
fi

echo "== lintian"
# -I --pedantic shows every tag; errors, warnings and hardening tags fail.
lintian_out="$(lintian -I --pedantic "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)"
echo "${lintian_out:-lintian -I --pedantic: no tags}"
grep -qE '^[EW]: ' <<< "$lintian_out" && fail "lintian reports errors or warnings"
grep -qE '^[A-Z]: [^ ]+: hardening-' <<< "$lintian_out" && fail "lintian reports missing hardening"

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "== package checks passed: $(basename "$deb")"
