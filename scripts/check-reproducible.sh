#!/usr/bin/env bash
# Builds the Debian package twice from one commit and checks that the two
# .deb files are the same, byte for byte.
# Each build starts from its own copy of the commit (git archive), in folders
# of different names and depths, with the compiler cache off, in another time
# zone and with another umask; both take SOURCE_DATE_EPOCH from the commit.
# On a difference it lists the differing files of the two packages, and
# explains them with diffoscope where that is installed
# (apt-get install diffoscope).
# Takes two full builds of the tool: about 10 minutes on 2 quiet cores.
# Usage: scripts/check-reproducible.sh [COMMIT]   (default: HEAD; uncommitted
#        changes are not part of it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
commit="$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")"
jobs="${JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh" > /dev/null

SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct "$commit")"
export SOURCE_DATE_EPOCH
work="$(mktemp -d /tmp/quillon-reproducible.XXXXXX)"
keep=0
trap '[ "$keep" = 1 ] || rm -rf "$work"' EXIT

# build NAME FOLDER TIME-ZONE UMASK: the package of the commit, copied as $work/FOLDER.
build() {
    local name="$1" source="$work/$2"
    mkdir -p "$source"
    git -C "$root" archive "$commit" | tar -x -C "$source"
    echo "== build $name: $source" >&2
    local deb
    deb="$(cd "$source" && umask "$4" && TZ="$3" CCACHE_DISABLE=1 JOBS="$jobs" \
        nice -n 10 scripts/package.sh 2> "$work/$name.log" | tail -n 1)" || {
        tail -n 20 "$work/$name.log" >&2
        return 1
    }
    cp "$source/$deb" "$work/$name.deb"
}

build first a UTC 022
build second deeper/quillon-source-copy Pacific/Kiritimati 002

echo "== compare"
sha256sum "$work/first.deb" "$work/second.deb"
if cmp "$work/first.deb" "$work/second.deb"; then
    echo "== reproducible: commit ${commit:0:12}, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH," \
        "$(wc -c < "$work/first.deb") bytes"
    exit 0
fi

keep=1
echo "== NOT reproducible; both builds are kept in $work" >&2
for name in first second; do
    mkdir -p "$work/$name-files"
    dpkg-deb -R "$work/$name.deb" "$work/$name-files"
done
diff -r "$work/first-files" "$work/second-files" >&2 || true
if command -v diffoscope > /dev/null; then
    diffoscope --text "$work/diffoscope.txt" "$work/first.deb" "$work/second.deb" > /dev/null || true
    head -n 200 "$work/diffoscope.txt" >&2
    echo "diffoscope's whole report: $work/diffoscope.txt" >&2
else
    echo "for an explanation of the differences: apt-get install diffoscope" >&2
fi
exit 1
