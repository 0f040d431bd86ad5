#!/usr/bin/env bash
# Starts the real program under Xvfb in a scratch program folder and checks it from outside.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/sonorite"

if ss -ltn 'sport = :6711' | grep -q LISTEN; then
    echo "SKIP: port 6711 is taken by another program on this machine"
    exit 0
fi

cat > "$work/inside.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1
fail() { echo "FAIL: $*"; exit 1; }
"$work/sonorite" &
first=$!
# It listens on 6711 on every address.
for _ in $(seq 1 100); do
    ss -ltn 'sport = :6711' | grep -q '0.0.0.0:6711' && break
    sleep 0.1
done
ss -ltn 'sport = :6711' | grep -q '0.0.0.0:6711' || fail "not listening on 0.0.0.0:6711"
# The window shows.
for _ in $(seq 1 100); do
    xdotool search --name '^ソノリテ$' >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool search --name '^ソノリテ$' >/dev/null || fail "no window named ソノリテ"
# A second copy ends at once with exit code 0 and shows nothing.
windows_before=$(xdotool search --name '^ソノリテ$' | wc -l)
start=$(date +%s%N)
set +e
timeout 5 "$work/sonorite"
code=$?
set -e
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$code" -eq 0 ] || fail "second copy exited with $code"
[ "$elapsed" -lt 1000 ] || fail "second copy took ${elapsed} ms"
[ "$(xdotool search --name '^ソノリテ$' | wc -l)" -eq "$windows_before" ] || fail "a second window appeared"
# The first copy still serves: one framed message gets the acknowledgement.
reply=$(python3 - <<'PY'
import socket
s = socket.create_connection(("127.0.0.1", 6711), timeout=5)
s.sendall(b"0004smok0002ok")
data = b""
while len(data) < 16:
    chunk = s.recv(16 - len(data))
    if not chunk:
        break
    data += chunk
s.close()
print(repr(data))
PY
)
[ "$reply" = "b'OK              '" ] || fail "acknowledgement was $reply"
kill -0 "$first" || fail "first copy died"
kill "$first"
wait "$first" || true
echo "smoke test passed"
INNER
chmod +x "$work/inside.sh"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work} xvfb-run -a -s "-screen 0 1024x768x24" "$work/inside.sh" "$work"
