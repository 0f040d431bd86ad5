#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root (debootstrap, minbase) as a user would
# (`apt-get install ./sonorite_….deb`), starts the program there from its menu entry's command as
# an ordinary user under Xvfb in a network namespace of its own, checks that it listens on 6711,
# closes it as a window manager's close button does, checks that its settings landed in
# ~/.config/sonorite/, and purges the package again.
# Runs only as root; exits 77 (skipped) otherwise. The clean root is cached as a tarball in
# build-package/debian-root/, so only the first run downloads it.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
    # Second stage, in private mount and PID namespaces: every mount and every process started
    # here ends with this shell.
    root=$2
    package=$3
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
    mount -t proc proc "$root/proc"
    mount -t tmpfs tmpfs "$root/tmp"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    cp "$package" "$root/tmp/"
    cp "$(dirname "$0")/../tests/package/close-window.py" "$root/tmp/"
    cp "$(dirname "$0")/../tests/package/run-as-player.sh" "$root/tmp/"
    in_root=(chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
        DEBIAN_FRONTEND=noninteractive)

    echo "-- apt-get install ./$(basename "$package")"
    timeout 300 "${in_root[@]}" apt-get update -qq
    timeout 600 "${in_root[@]}" apt-get install -y -qq "./tmp/$(basename "$package")" >/dev/null
    "${in_root[@]}" test -x /usr/bin/sonorite
    "${in_root[@]}" useradd --create-home --shell /bin/bash player

    echo "-- start from the menu entry as user player"
    status=0
    # A network namespace of its own: port 6711 is the program's alone, whatever the host runs.
    timeout 120 unshare --net chroot "$root" /bin/bash -c \
        'ip link set lo up && exec runuser -u player -- env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
         HOME=/home/player USER=player /bin/bash /tmp/run-as-player.sh' || status=$?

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
package=$(scripts/package-check.sh | tee /dev/stderr | tail -n 1)
[ -f "$package" ] || { echo "FAIL: no package built"; exit 1; }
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

cache=build-package/debian-root
extras=xvfb,xauth,xdotool,iproute2,procps,python3,passwd
tarball=$cache/bookworm-minbase-$(echo "$mirror $extras" | md5sum | cut -c1-8).tar.gz
root=""
inside=""
cleanup() {
    if [ -n "$inside" ]; then kill -KILL "$inside" 2>/dev/null || true; wait "$inside" 2>/dev/null || true; fi
    # The mounts lived only in the namespace that is gone, so this removes the root's own files.
    if [ -n "$root" ]; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT

if [ ! -f "$tarball" ]; then
    echo "-- debootstrap bookworm from $mirror (cached in $tarball)"
    mkdir -p "$cache"
    fresh=$(mktemp -d "$PWD/$cache/fresh.XXXXXX")
    root=$fresh
    timeout 1200 debootstrap --variant=minbase --include="$extras" bookworm "$fresh" "$mirror" \
        >"$cache/debootstrap.log" 2>&1 || { tail -n 20 "$cache/debootstrap.log"; exit 1; }
    rm -rf "$fresh"/var/cache/apt/archives/*.deb
    tar -C "$fresh" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$fresh"
fi

root=$(mktemp -d "$PWD/$cache/root.XXXXXX")
tar -C "$root" -xzf "$tarball"
chmod 0755 "$root" # mktemp's 0700 would lock every user but root out of /
unshare --mount --propagation private --pid --fork --kill-child \
    "$PWD/scripts/package-test.sh" --inside "$root" "$package" &
inside=$!
status=0
wait "$inside" || status=$?
inside=""
echo "-- package test took $(( $(date +%s) - started )) s"
[ "$status" -eq 0 ] && echo "package test passed"
exit "$status"
