#!/usr/bin/env bash
# Starts the real program in a real X server (Xvfb) in a scratch program folder and checks it from
# outside. Exit 77: skipped (port 6711 taken, or no X server tools here).
set -euo pipefail
program=$1
# The real X11 start is what is tested, whatever the caller's platform setting.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
work=$(mktemp -d)
group=""
cleanup() {
    # Everything started below runs in one process group of its own: the X server, the program.
    [ -n "$group" ] && kill -KILL -- "-$group" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cp "$program" "$work/sonorite"
cp "$(dirname "$0")/post_message.py" "$work/"

for tool in Xvfb xdotool ss python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
if ss -ltn 'sport = :6711' | grep -q LISTEN; then
    echo "SKIP: port 6711 is taken by another program on this machine"
    exit 77
fi

cat > "$work/inside.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1
first=""
trap '[ -n "$first" ] && kill -KILL "$first" 2>/dev/null' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$work/sonorite" &
first=$!
# It listens on 6711 on every address: one socket for IPv4 and IPv6 ("*"), or IPv4's alone on a
# machine without IPv6.
every_address() { ss -ltn 'sport = :6711' | grep -Eq '(\*|0\.0\.0\.0):6711'; }
for _ in $(seq 1 100); do
    every_address && break
    kill -0 "$first" 2>/dev/null || fail "the program ended before listening"
    sleep 0.1
done
every_address || fail "not listening on every address of 6711"
# The window is mapped on the screen, not merely created.
visible() { xdotool search --onlyvisible --name '^ソノリテ$' 2>/dev/null; }
for _ in $(seq 1 100); do
    visible >/dev/null && break
    sleep 0.1
done
visible >/dev/null || fail "no visible window named ソノリテ"
# A second copy ends at once with exit code 0 and shows nothing.
windows_before=$(xdotool search --name '^ソノリテ$' | wc -l)
start=$(date +%s%N)
code=0
timeout -s KILL 5 "$work/sonorite" || code=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$code" -eq 0 ] || fail "second copy exited with $code"
[ "$elapsed" -lt 1000 ] || fail "second copy took ${elapsed} ms"
[ "$(xdotool search --name '^ソノリテ$' | wc -l)" -eq "$windows_before" ] || fail "a second window appeared"
# The first copy still serves: one framed message gets the acknowledgement.
timeout 10 "$work/post_message.py" smok ok || fail "no acknowledgement"
if ip -6 addr show dev lo 2>/dev/null | grep -q 'inet6 ::1'; then
    (cd "$work" && timeout 10 python3 -c 'from post_message import post, ACK
raise SystemExit(0 if post("smok", "over IPv6", host="::1") == ACK else 1)') \
        || fail "no acknowledgement over IPv6"
fi
kill -0 "$first" || fail "first copy died"
# A shutdown's close: in order, within 10 s, exit code 0.
kill -TERM "$first"
for _ in $(seq 1 100); do
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$first" 2>/dev/null && fail "the program did not close within 10 s"
code=0
wait "$first" || code=$?
first=""
[ "$code" -eq 0 ] || fail "the program exited with $code at close"
echo "smoke test passed"
INNER
chmod +x "$work/inside.sh"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
setsid "$(dirname "$0")/x_session.sh" "$work/inside.sh" "$work" &
group=$!
for _ in $(seq 1 900); do
    kill -0 "$group" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$group" 2>/dev/null; then
    echo "FAIL: the check did not end within 90 s"
    exit 1
fi
code=0
wait "$group" || code=$?
group=""
exit "$code"
