#!/usr/bin/env bash
# The journal on the real program: SIGKILL in the middle of a flood of messages, a restart in a
# real X server, "いいえ" to the restore question, and the saved text log holds every message
# acknowledged a second or more before the kill (the journal's promise), each exactly once.
# (Restoring into the log is checked by the window tests.)
set -euo pipefail
program=$1
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb xdotool python3 ss; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if ss -ltn 'sport = :6711' | grep -q LISTEN; then
    echo "SKIP: port 6711 is taken by another program on this machine"
    exit 77
fi
mkdir "$work/copy"
cp "$program" "$work/copy/sonorite"
export PYTHONPATH="$(cd "$(dirname "$0")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"

cat > "$work/inside.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1
unset QT_QPA_PLATFORM # the real X server
trap 'kill -KILL "$(cat "$work/pid" 2>/dev/null)" 2>/dev/null || true' EXIT
fail() { echo "FAIL: $*"; exit 1; }
wait_listening() {
    for _ in $(seq 1 300); do
        ss -ltn 'sport = :6711' | grep -q LISTEN && return 0
        sleep 0.1
    done
    fail "not listening on 6711"
}

"$work/copy/sonorite" &
pid=$!
echo "$pid" > "$work/pid"
wait_listening

# Posts numbered messages until told to stop; records the ones acknowledged, with the time.
python3 - "$work" <<'PY' &
import sys, time, os
from post_message import post, ACK
work = sys.argv[1]
acked = open(os.path.join(work, "acked"), "w")
n = 0
while not os.path.exists(os.path.join(work, "stop")) and n < 100000:
    n += 1
    text = b"m%06d" % n
    try:
        reply = post(b"test", text, timeout=2)
    except OSError:
        break
    if reply == ACK:
        acked.write("%s %f\n" % (text.decode(), time.time()))
        acked.flush()
PY
flood=$!
# Start-up may take a while on a loaded machine: the clock starts at the first acknowledgement.
for _ in $(seq 1 300); do
    [ -s "$work/acked" ] && break
    sleep 0.1
done
[ -s "$work/acked" ] || fail "no message was acknowledged"
sleep 2.5
kill_time=$(date +%s.%N)
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
touch "$work/stop"
wait "$flood" || true
[ -s "$work/acked" ] || fail "no message was acknowledged"

# Restart: the question comes first, before the window shows.
"$work/copy/sonorite" &
pid=$!
echo "$pid" > "$work/pid"
box=""
for _ in $(seq 1 300); do
    box=$(xdotool search --onlyvisible --name '^ソノリテ$' 2>/dev/null | head -n 1 || true)
    [ -n "$box" ] && break
    sleep 0.1
done
if [ -z "$box" ]; then
    alive=no
    kill -0 "$pid" 2>/dev/null && alive=yes
    fail "no restore question (program running: $alive; journal: $(ls -l "$work/copy"/*.journal 2>&1))"
fi
xdotool key --window "$box" n
# The saved file is complete once it has its name (written aside, then renamed).
logs=""
for _ in $(seq 1 300); do
    logs=$(ls "$work/copy"/*.TXT 2>/dev/null || true)
    [ -n "$logs" ] && break
    sleep 0.1
done
[ -n "$logs" ] || fail "no text log was saved"
kill -KILL "$pid"

python3 - "$work" "$kill_time" $logs <<'PY'
import sys, collections
work, kill_time, log = sys.argv[1], float(sys.argv[2]), sys.argv[3]
text = open(log, "rb").read().decode("cp932")
shown = collections.Counter(w for w in text.replace("\r\n", "\n").split() if w.startswith("m"))
acked = [line.split() for line in open(work + "/acked")]
due = [m for m, t in acked if float(t) < kill_time - 1.0]
if not due:
    raise SystemExit("FAIL: nothing was acknowledged a second before the kill")
missing = [m for m in due if shown[m] != 1]
if missing:
    raise SystemExit("FAIL: %d of %d messages not exactly once, first %s" % (len(missing), len(due), missing[0]))
if any(count > 1 for count in shown.values()):
    raise SystemExit("FAIL: a message shown twice")
print("%d messages acknowledged, %d due, all restored exactly once" % (len(acked), len(due)))
PY
echo "journal crash test passed"
INNER
chmod +x "$work/inside.sh"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work} timeout 150 "$(dirname "$0")/x_session.sh" \
    "$work/inside.sh" "$work"
