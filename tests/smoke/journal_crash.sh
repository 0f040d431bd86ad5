#!/usr/bin/env bash
# The journal on the real program: SIGKILL in the middle of a flood of messages, a restart in a
# real X server, and every message acknowledged before the kill comes back exactly once (a
# message is journaled before it is acknowledged): once answered "いいえ", in the text log the
# program saves; once answered "はい", in the log itself, saved through the menu.
set -euo pipefail
program=$1
# shellcheck source-path=SCRIPTDIR source=real_program.sh
source "$(dirname "${BASH_SOURCE[0]}")/real_program.sh"
begin_program_test Xvfb xdotool python3 ss
fresh_copy "$program"

cat > "$work/inside.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1
source "$SONORITE_PROGRAM_HELPERS"
unset QT_QPA_PLATFORM # the real X server
trap kill_program EXIT
box_gone() { [ "$(visible '^ソノリテ$' | head -n 1)" != "$box" ]; }
saved() {
    logs=$(ls "$work/copy"/*.TXT 2>/dev/null || true)
    [ -n "$logs" ]
}

# One round: a flood, a kill, a restart and the given answer; the log that comes out must hold
# every acknowledged message exactly once.
round() {
    local answer=$1
    rm -f "$work/acked" "$work/stop" "$work/copy"/*.TXT "$work/copy"/*.journal
    start_program
    wait_listening 30 || fail "not listening on 6711"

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
    wait_for 30 test -s "$work/acked" || fail "no message was acknowledged"
    sleep 1.5
    kill_and_wait
    touch "$work/stop"
    wait "$flood" || true

    # Restart: the question comes first, before the window shows.
    start_program
    box=$(wait_window '^ソノリテ$') || fail "no restore question (program running:" \
        "$(program_running); journal: $(ls -l "$work/copy"/*.journal 2>&1))"
    xdotool key --window "$box" "$answer"
    if [ "$answer" = y ]; then
        # The log itself, saved through the menu: ファイル, its first item "ログ保存".
        wait_for 10 box_gone || true
        window=$(wait_window '^ソノリテ$') || fail "the window did not show after restoring"
        sleep 0.3
        xdotool mousemove --window "$window" 20 10 click 1
        sleep 0.3
        xdotool key Down Return
    fi
    # The saved file is complete once it has its name (written aside, then renamed).
    wait_for 30 saved || fail "no text log was saved (answer $answer)"
    kill_and_wait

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

round n
round y
echo "journal crash test passed"
INNER
run_inside_x 150
