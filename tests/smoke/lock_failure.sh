#!/usr/bin/env bash
# The real program when its single-instance lock cannot be made (a preloaded shim refuses the
# lock's bind): it says so in a box, receives nothing, and ends with exit code 1 once the box is
# closed. Runs in a real X server (Xvfb).
set -euo pipefail
program=$1
shim=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill -KILL "$(cat "$work/pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$work"' EXIT
for tool in Xvfb xdotool ss; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if ss -ltn 'sport = :6711' | grep -q LISTEN; then
    echo "SKIP: port 6711 is taken by another program on this machine"
    exit 77
fi
mkdir "$work/copy"
cp "$program" "$work/copy/sonorite"
cp "$shim" "$work/shim.so"

cat > "$work/inside.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*"; exit 1; }
# An AddressSanitizer build wants its runtime first among the preloaded libraries; the shim
# only refuses one bind, so the order does not matter here.
ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0" \
    LD_PRELOAD="$work/shim.so" "$work/copy/sonorite" &
pid=$!
echo "$pid" > "$work/pid"
box=""
for _ in $(seq 1 300); do
    box=$(xdotool search --onlyvisible --name '^ソノリテ$' 2>/dev/null | head -n 1 || true)
    [ -n "$box" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$box" ] || fail "no box (program running: $(kill -0 "$pid" 2>/dev/null && echo yes || echo no))"
# Only the box: no window, nothing listening, no settings written.
[ "$(xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l)" -eq 1 ] || fail "more than the box shows"
ss -ltn 'sport = :6711' | grep -q LISTEN && fail "listening although the lock failed"
kill -0 "$pid" 2>/dev/null || fail "ended before the box was closed"
sleep 0.3
xdotool key Return # the box has the keyboard
code=0
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after the box was closed"
wait "$pid" || code=$?
[ "$code" -eq 1 ] || fail "exit code $code, not 1"
[ -e "$work/copy/set.ini" ] && fail "settings written although the program never started"
echo "lock failure test passed"
INNER
chmod +x "$work/inside.sh"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work} timeout 100 "$here/x_session.sh" "$work/inside.sh" "$work"
