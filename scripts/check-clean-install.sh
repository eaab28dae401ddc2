#!/usr/bin/env bash
# Installs the Debian package on a clean Debian 12 and runs it there: makes a
# minimal Debian 12 root (mmdebstrap, variant apt: the essential packages and
# apt, nothing else), installs the package into it with apt-get (without
# recommended packages, so the package's Depends alone must bring every
# library the program needs), then in that root
#   - checks that the program finds every library it links,
#   - runs each headless command of the list below,
#   - starts the window against the virtual instrument on an X display (Xvfb,
#     on this machine; the root gets no X server of its own, which could
#     bring in libraries the package forgot) and takes a screenshot of it.
# Downloads a base system (about 160 MB), so it is not part of the test
# command. Needs root (mmdebstrap's root mode, chroot). Installs mmdebstrap
# and the X tools it needs here (xvfb, xwininfo, xwd, netpbm) if missing.
# Output, the screenshot and the logs go to build-clean-install/.
# Usage: scripts/check-clean-install.sh [PACKAGE.deb]
#        (no package: scripts/package.sh builds one)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
self="$root/scripts/$(basename "$0")"
out="$root/build-clean-install"

# The commands run without a display in the clean root, each must exit 0.
headless_commands=(
    "quillon-midi-control --version"
    "quillon-midi-control --virtual-instrument settings show"
)

# Everything after this point that runs inside the root is done from
# mmdebstrap's customize hook (in-root mode below), where /proc, /sys and
# /dev are mounted for the root.
in_root() {
    local chroot_dir="$1" deb="$2" display="$3"
    local failures=0
    fail() {
        echo "FAIL: $*" >&2
        failures=$((failures + 1))
    }

    echo "== install $(basename "$deb") with apt-get"
    cp "$deb" "$chroot_dir/tmp/"
    chroot "$chroot_dir" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive chroot "$chroot_dir" apt-get install -y --no-install-recommends \
        "/tmp/$(basename "$deb")" | tee "$out/apt-get-install.log"
    chroot "$chroot_dir" dpkg-query -W -f '${Package} ${Version}\n' > "$out/installed-packages.txt"
    echo "packages in the root: $(wc -l < "$out/installed-packages.txt")" \
        "($out/installed-packages.txt)"

    echo "== libraries"
    chroot "$chroot_dir" ldd /usr/bin/quillon-midi-control > "$out/ldd.txt" || fail "ldd"
    grep 'not found' "$out/ldd.txt" && fail "libraries not found"
    # Opened by JUCE at run time rather than linked.
    for library in libXext.so.6 libXrender.so.1 libXrandr.so.2 libXinerama.so.1 libXcursor.so.1; do
        chroot "$chroot_dir" sh -c "ldconfig -p | grep -qE '^[[:space:]]$library '" || fail "$library is not installed"
    done

    for command in "${headless_commands[@]}"; do
        echo "== $command"
        # shellcheck disable=SC2086 # the command is a list of words
        chroot "$chroot_dir" env -u DISPLAY $command || fail "$command exited with $?"
    done

    echo "== the window, against the virtual instrument"
    chroot "$chroot_dir" env DISPLAY="$display" HOME=/root \
        quillon-midi-control --virtual-instrument > "$out/window.log" 2>&1 &
    # Global, for the trap: a failing step must not leave the program running
    # in the root.
    program=$!
    trap 'kill "$program" 2> /dev/null || true' EXIT
    local window=""
    for _ in $(seq 1 60); do
        window="$(xwininfo -display "$display" -root -tree 2> /dev/null |
            awk '/"Quillon MIDI Control System":/ { print $1; exit }' || true)"
        [ -n "$window" ] || ! kill -0 "$program" 2> /dev/null && break
        sleep 0.5
    done
    if [ -z "$window" ]; then
        fail "no window appeared"
    else
        # Time to ask the instrument and show its answers.
        sleep 5
        if kill -0 "$program" 2> /dev/null; then
            xwd -display "$display" -id "$window" -silent | xwdtopnm 2> /dev/null | pnmtopng > "$out/window.png"
            echo "screenshot: $out/window.png ($(xwininfo -display "$display" -id "$window" |
                sed -n 's/^  -geometry //p'))"
        else
            fail "the program ended with its window open"
        fi
    fi
    kill "$program" 2> /dev/null || true
    wait "$program" 2> /dev/null || true
    echo "program output: $out/window.log"

    [ "$failures" -eq 0 ] || {
        echo "$failures check(s) failed in the clean root" >&2
        exit 1
    }
}

if [ "${1:-}" = --in-root ]; then
    shift
    out="$4"
    in_root "$1" "$2" "$3"
    exit 0
fi

if [ $# -gt 0 ]; then
    deb="$(realpath "$1")"
else
    deb="$root/$(cd "$root" && scripts/package.sh | tail -n 1)"
fi

tools=(mmdebstrap xvfb x11-utils x11-apps netpbm)
missing=()
for package in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi

rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d /tmp/quillon-clean-root.XXXXXX)"
xvfb=""
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The root's programs reach this X server through its abstract socket, which
# a chroot shares with the machine.
display=":$((100 + $$ % 400))"
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
xvfb=$!

echo "== a minimal Debian 12 root in $work/root"
mmdebstrap --variant=apt --mode=root \
    --customize-hook="\"$self\" --in-root \"\$1\" \"$deb\" \"$display\" \"$out\"" \
    bookworm "$work/root" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main" 2>&1 | tee "$out/mmdebstrap.log" ||
    {
        echo "== the clean install FAILED: see above and $out" >&2
        exit 1
    }
echo "== clean install passed: $(basename "$deb") on Debian 12 ($out)"
