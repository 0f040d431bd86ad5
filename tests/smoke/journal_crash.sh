#!/usr/bin/env bash
# The journal on the real program: SIGKILL in the middle of a flood of messages, a restart in a
# real X server, and every message acknowledged before the kill comes back exactly once (a
# message is journaled before it is acknowledged): once answered "いいえ", in the text log the
# program saves; once answered "はい", in the log itself, saved through the menu.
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

# One round: a flood, a kill, a restart and the given answer; the log that comes out must hold
# every acknowledged message exactly once.
round() {
    local answer=$1
    rm -f "$work/acked" "$work/stop" "$work/copy"/*.TXT "$work/copy"/*.journal
    "$work/copy/sonorite" &
    pid=$!
    echo "$pid" > "$work/pid"
    wait_listening

    # Posts numbered messages until told to stop; records the ones acknowledged.
    python3 - "$work" <<'PY' &
import sys, os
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
        acked.write(text.decode() + "\n")
        acked.flush()
PY
    flood=$!
    # Start-up may take a while on a loaded machine: the clock starts at the first acknowledgement.
    for _ in $(seq 1 300); do
        [ -s "$work/acked" ] && break
        sleep 0.1
    done
    [ -s "$work/acked" ] || fail "no message was acknowledged"
    sleep 1.5
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    touch "$work/stop"
    wait "$flood" || true

    # Restart: the question comes first, before the window shows.
    "$work/copy/sonorite" &
    pid=$!
    echo "$pid" > "$work/pid"
    box=$(wait_window) || {
        alive=no
        kill -0 "$pid" 2>/dev/null && alive=yes
        fail "no restore question (program running: $alive; journal: $(ls -l "$work/copy"/*.journal 2>&1))"
    }
    xdotool key --window "$box" "$answer"
    if [ "$answer" = y ]; then
        # The log itself, saved through the menu: ファイル, its first item "ログ保存".
        for _ in $(seq 1 100); do
            [ "$(xdotool search --onlyvisible --name '^ソノリテ$' 2>/dev/null | head -n 1)" != "$box" ] && break
            sleep 0.1
        done
        window=$(wait_window) || fail "the window did not show after restoring"
        sleep 0.3
        xdotool mousemove --window "$window" 20 10 click 1
        sleep 0.3
        xdotool key Down Return
    fi
    # The saved file is complete once it has its name (written aside, then renamed).
    logs=""
    for _ in $(seq 1 300); do
        logs=$(ls "$work/copy"/*.TXT 2>/dev/null || true)
        [ -n "$logs" ] && break
        sleep 0.1
    done
    [ -n "$logs" ] || fail "no text log was saved (answer $answer)"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true

    python3 - "$work" "$answer" $logs <<'PY'
import sys, collections
work, answer, log = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(log, "rb").read().decode("cp932")
shown = collections.Counter(w for w in text.replace("\r\n", "\n").split() if w.startswith("m"))
acked = [line.strip() for line in open(work + "/acked")]
missing = [m for m in acked if shown[m] != 1]
if missing:
    raise SystemExit("FAIL (%s): %d of %d acknowledged messages not exactly once, first %s"
                     % (answer, len(missing), len(acked), missing[0]))
if any(count > 1 for count in shown.values()):
    raise SystemExit("FAIL (%s): a message shown twice" % answer)
print("answer %s: %d messages acknowledged, every one back exactly once (%d shown)"
      % (answer, len(acked), len(shown)))
PY
}
wait_window() {
    local found=""
    for _ in $(seq 1 300); do
        found=$(xdotool search --onlyvisible --name '^ソノリテ$' 2>/dev/null | head -n 1 || true)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    return 1
}

round n
round y
echo "journal crash test passed"
INNER
chmod +x "$work/inside.sh"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work} timeout 150 "$(dirname "$0")/x_session.sh" \
    "$work/inside.sh" "$work"
