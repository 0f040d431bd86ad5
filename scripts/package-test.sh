#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root (debootstrap, minbase) as a user would
# (`apt-get install --no-install-recommends ./sonorite_….deb`, so only what the package depends
# on comes along), starts the program there from its menu entry's command as an ordinary user
# under Xvfb in a network namespace of its own, checks that it listens on 6711 and that its menu
# shows Japanese text rather than boxes, closes it as a window manager's close button does,
# checks that its settings landed in ~/.config/sonorite/, and purges the package again.
#
# Runs only as root; exits 77 (skipped) otherwise. The clean root is kept as a tarball, and the
# packages apt downloads for it as a cache, in SONORITE_PACKAGE_CACHE
# (/var/cache/sonorite-package-test), outside the clone, so only the first run downloads them.
# A root or tarball left half-made by an interrupted run is never used: roots are made and used
# under temporary names that the next run removes, the tarball is written under another name and
# renamed when complete, and one that does not unpack is made anew. Runs take turns (a lock).
# The menu check compares a picture of the menu bar with one taken after the Japanese fonts are
# removed (boxes). SONORITE_PACKAGE_TEST_WITHOUT_FONT=1 removes them before the first start too;
# the check must then fail, which shows that it sees the boxes.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
    # Second stage, in private mount and PID namespaces: every mount and every process started
    # here ends with this shell.
    root=$2
    package=$3
    archives=$4
    lists=$5
    results=$6
    tests=$(dirname "$0")/../tests/package
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
    mount -t proc proc "$root/proc"
    mount -t tmpfs tmpfs "$root/tmp"
    # The downloaded packages and the package lists outlive the root, so a warm run downloads
    # only what changed.
    mount --bind "$archives" "$root/var/cache/apt/archives"
    mount --bind "$lists" "$root/var/lib/apt/lists"
    # apt downloads as its own user _apt, into these.
    chroot "$root" chown _apt:root /var/cache/apt/archives/partial /var/lib/apt/lists/partial
    chmod 0700 "$root/var/cache/apt/archives/partial" "$root/var/lib/apt/lists/partial"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    cp "$package" "$root/tmp/"
    cp "$tests/close-window.py" "$tests/run-as-player.sh" "$tests/menu-text.py" "$root/tmp/"
    in_root=(chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
        DEBIAN_FRONTEND=noninteractive)

    echo "-- apt-get install --no-install-recommends ./$(basename "$package")"
    if ! timeout 300 "${in_root[@]}" apt-get update -qq; then
        echo "-- the cached package lists do not update; fetching them anew"
        find "$root/var/lib/apt/lists" -mindepth 1 -maxdepth 1 -type f -delete
        timeout 300 "${in_root[@]}" apt-get update -qq
    fi
    timeout 900 "${in_root[@]}" apt-get install -y -qq --no-install-recommends \
        "./tmp/$(basename "$package")" >/dev/null
    "${in_root[@]}" apt-get autoclean -qq >/dev/null # drops superseded downloads from the cache
    "${in_root[@]}" test -x /usr/bin/sonorite
    # The Japanese fonts as packages: what the dependency brought (or left out).
    remove_japanese_fonts() {
        local fonts
        fonts=$("${in_root[@]}" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' \
            'fonts-noto-cjk*' 'fonts-ipa*' 'fonts-vlgothic' 'fonts-takao*' 2>/dev/null |
            awk '$1 == "ii" { print $2 }' || true)
        echo "-- removing the Japanese fonts: ${fonts:-none installed}"
        # shellcheck disable=SC2086
        [ -z "$fonts" ] || "${in_root[@]}" dpkg --purge --force-depends $fonts >/dev/null
    }
    if [ "${SONORITE_PACKAGE_TEST_WITHOUT_FONT:-}" = 1 ]; then
        remove_japanese_fonts
    fi
    "${in_root[@]}" useradd --create-home --shell /bin/bash player
    as_player() { # picture name
        # A network namespace of its own: port 6711 is the program's alone, whatever the host
        # runs.
        timeout 180 unshare --net chroot "$root" /bin/bash -c \
            'ip link set lo up && exec runuser -u player -- env -i PATH=/usr/bin:/bin \
             LANG=C.UTF-8 HOME=/home/player USER=player /bin/bash /tmp/run-as-player.sh "$0"' \
            "$1"
    }

    echo "-- installed after $(( $(date +%s) - $7 )) s; start from the menu entry as user player"
    status=0
    as_player shown || status=$?
    if [ "$status" -eq 0 ]; then
        # The same start without any Japanese font: what the menu bar looks like as boxes.
        remove_japanese_fonts
        echo "-- start again without the Japanese fonts, for comparison"
        as_player boxes || status=$?
    fi
    if [ "$status" -eq 0 ]; then
        if "${in_root[@]}" python3 /tmp/menu-text.py compare /tmp/menu-shown.rgb /tmp/menu-boxes.rgb; then
            echo "ok: the menu's Japanese text is drawn"
        else
            echo "FAIL: the menu bar shows boxes: the package brought no font for its Japanese text"
            status=1
        fi
    fi
    # The menu bar as drawn, and as drawn without a Japanese font, for a look by eye.
    cp "$root"/tmp/menu-*.png "$results/" 2>/dev/null || true

    echo "-- apt-get purge sonorite"
    timeout 300 "${in_root[@]}" apt-get purge -y -qq sonorite >/dev/null
    if "${in_root[@]}" test -e /usr/bin/sonorite || "${in_root[@]}" dpkg-query -W sonorite >/dev/null 2>&1; then
        echo "FAIL: the package left /usr/bin/sonorite or its dpkg record behind"
        status=1
    fi
    exit "$status"
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the package test needs root (debootstrap, chroot, namespaces)"
    exit 77
fi
cd "$(dirname "$0")/.."
started=$(date +%s)
results=$PWD/build-package/package-test
mkdir -p "$results"
rm -f "$results"/menu-*.png
# The checks' report goes to the output as it is; the last line names the package.
scripts/package-check.sh >"$results/package-check.log" 2>&1 ||
    { cat "$results/package-check.log"; echo "FAIL: the package's build or checks"; exit 1; }
cat "$results/package-check.log"
package=$(tail -n 1 "$results/package-check.log")
[ -f "$package" ] || { echo "FAIL: no package built"; exit 1; }
echo "-- package built and checked after $(( $(date +%s) - started )) s"
package=$PWD/$package

# The Debian mirror this machine uses, from its apt sources (one-line or deb822 form).
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '$1 == "deb" && $3 == "bookworm" { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' || true)
if [ -z "$mirror" ]; then
    mirror=$(awk 'BEGIN { RS = ""; FS = "\n" }
        /(^|\n)Suites:[^\n]*[ \t]bookworm([ \t\n]|$)/ && /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ {
            for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, f, /[ \t]+/); print f[2]; exit }
        }' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1 || true)
fi
[ -n "$mirror" ] || { echo "FAIL: no bookworm mirror in /etc/apt/sources.list*"; exit 1; }
# The install downloads the package's dependencies (and a first run the whole root): without the
# mirror there is no test to run.
if ! python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=20)' \
    "${mirror%/}/dists/bookworm/Release" >/dev/null 2>&1; then
    echo "SKIP: the Debian mirror $mirror cannot be reached; the install test needs it"
    exit 77
fi

cache=${SONORITE_PACKAGE_CACHE:-/var/cache/sonorite-package-test}
extras=xvfb,xauth,xdotool,iproute2,procps,python3,passwd
tarball=$cache/bookworm-minbase-$(echo "$mirror $extras" | md5sum | cut -c1-8).tar.gz
mkdir -p "$cache/archives/partial" "$cache/lists/partial"

# One run at a time uses the cache (apt locks its folders and would refuse a second one).
exec 9>"$cache/lock"
if ! flock -w 1800 9; then
    echo "FAIL: another package test held $cache/lock for 30 minutes"
    exit 1
fi
# What an interrupted run left: unfinished tarballs and roots. Their mounts lived only in that
# run's namespaces, so these are plain files; a mount left by some other hand is let go first.
for mounted in $(findmnt -rn -o TARGET | grep -F "$cache/" | sort -r || true); do
    umount -l "$mounted" || true
done
rm -f "$cache"/*.part
for left in "$cache"/root.* "$cache"/fresh.*; do
    [ -e "$left" ] && rm -rf --one-file-system "$left"
done

root=""
inside=""
cleanup() {
    if [ -n "$inside" ]; then kill -KILL "$inside" 2>/dev/null || true; wait "$inside" 2>/dev/null || true; fi
    # The mounts lived only in the namespace that is gone, so this removes the root's own files.
    if [ -n "$root" ]; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT

make_root_tarball() {
    echo "-- debootstrap bookworm from $mirror (cached in $tarball)"
    local fresh
    fresh=$(mktemp -d "$cache/fresh.XXXXXX")
    root=$fresh
    # In a mount namespace of its own: the mounts it makes inside the root end with it, even
    # when it is killed; and in this script's process group, so that an interrupt reaches it.
    timeout --foreground 1200 unshare --mount --propagation private debootstrap --variant=minbase \
        --include="$extras" bookworm "$fresh" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
        { tail -n 20 "$cache/debootstrap.log"; exit 1; }
    rm -rf "$fresh"/var/cache/apt/archives/*.deb
    chmod 0755 "$fresh"
    tar -C "$fresh" -czf "$tarball.part" .
    sync "$tarball.part"
    mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$fresh"
    root=""
}

unpack_root() {
    root=$(mktemp -d "$cache/root.XXXXXX")
    if tar -C "$root" -xzf "$tarball" && [ -x "$root/usr/bin/apt-get" ] &&
        [ -x "$root/usr/bin/Xvfb" ]; then
        chmod 0755 "$root" # mktemp's 0700 would lock every user but root out of /
        return 0
    fi
    rm -rf --one-file-system "$root"
    root=""
    return 1
}

[ -f "$tarball" ] || make_root_tarball
if ! unpack_root; then
    echo "-- the cached root $tarball is damaged; making it anew"
    rm -f "$tarball"
    make_root_tarball
    unpack_root || { echo "FAIL: the fresh root $tarball does not unpack"; exit 1; }
fi
echo "-- clean root ready after $(( $(date +%s) - started )) s"

unshare --mount --propagation private --pid --fork --kill-child \
    "$PWD/scripts/package-test.sh" --inside "$root" "$package" "$cache/archives" "$cache/lists" \
    "$results" "$started" &
inside=$!
status=0
wait "$inside" || status=$?
inside=""
echo "-- package test took $(( $(date +%s) - started )) s"
[ "$status" -eq 0 ] && echo "package test passed"
exit "$status"
