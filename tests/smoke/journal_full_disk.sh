#!/usr/bin/env bash
# A full disk under the journal, on the real program in a real X server: the program keeps
# acknowledging and showing messages, and says once (one warning window) that the journal
# cannot be written. The program folder is a small tmpfs in a mount namespace of its own.
set -euo pipefail
program=$1
if [ "${1:-}" != "--inside" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a private tmpfs"; exit 77; }
    command -v unshare >/dev/null || { echo "SKIP: unshare is not installed"; exit 77; }
    for tool in Xvfb xdotool python3 ss; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
    if ss -ltn 'sport = :6711' | grep -q LISTEN; then
        echo "SKIP: port 6711 is taken by another program on this machine"
        exit 77
    fi
    export PYTHONPATH="$(cd "$(dirname "$0")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
    exec timeout 120 unshare --mount --propagation private "$0" --inside "$program"
fi
program=$2
work=$(mktemp -d)
# The mount goes with this namespace anyway; a program still ending may keep it busy a moment.
trap 'umount -l "$work/copy" 2>/dev/null || true; rm -rf "$work" || true' EXIT
strip -o "$work/sonorite" "$program"
size=$(stat -c %s "$work/sonorite")
mkdir "$work/copy"
# Room for the program, set.ini and a journal of a few messages.
mount -t tmpfs -o "size=$((size + 96 * 1024))" tmpfs "$work/copy"
cp "$work/sonorite" "$work/copy/sonorite"

cat > "$work/inside.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*"; exit 1; }
"$work/copy/sonorite" &
pid=$!
trap 'kill -KILL "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    ss -ltn 'sport = :6711' | grep -q LISTEN && break
    sleep 0.1
done
windows() { xdotool search --onlyvisible --name '^ソノリテ$' 2>/dev/null | wc -l; }
for _ in $(seq 1 100); do [ "$(windows)" -ge 1 ] && break; sleep 0.1; done
[ "$(windows)" -eq 1 ] || fail "the window did not show"
# 8 kB messages until well past the room left, then as many again.
post_all() {
    python3 - <<'PY'
from post_message import post, ACK
text = b"x" * 8000
for n in range(40):
    if post(b"test", text) != ACK:
        raise SystemExit("FAIL: message %d not acknowledged" % n)
PY
}
post_all
for _ in $(seq 1 50); do [ "$(windows)" -ge 2 ] && break; sleep 0.1; done
[ "$(windows)" -eq 2 ] || fail "no warning that the journal cannot be written"
post_all
sleep 2
[ "$(windows)" -eq 2 ] || fail "the warning came more than once"
kill -0 "$pid" || fail "the program ended"
echo "full disk test passed"
INNER
chmod +x "$work/inside.sh"
XDG_RUNTIME_DIR=$work "$(dirname "$0")/x_session.sh" "$work/inside.sh" "$work"
