#!/usr/bin/env bash
# The real program when its single-instance lock cannot be made (a preloaded shim refuses the
# lock's bind): it says so in a box, receives nothing, and ends with exit code 1 once the box is
# closed. Runs in a real X server (Xvfb).
set -euo pipefail
program=$1
shim=$2
# shellcheck source-path=SCRIPTDIR source=real_program.sh
source "$(dirname "${BASH_SOURCE[0]}")/real_program.sh"
begin_program_test Xvfb xdotool ss
fresh_copy "$program"
cp "$shim" "$work/shim.so"

cat > "$work/inside.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1
source "$SONORITE_PROGRAM_HELPERS"
unset QT_QPA_PLATFORM
# An AddressSanitizer build wants its runtime first among the preloaded libraries; the shim
# only refuses one bind, so the order does not matter here.
ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0" \
    LD_PRELOAD="$work/shim.so" start_program
box=$(wait_window '^ソノリテ$') || fail "no box (program running: $(program_running))"
# Only the box: no window, nothing listening, no settings written.
[ "$(visible '.' | wc -l)" -eq 1 ] || fail "more than the box shows"
listening && fail "listening although the lock failed"
kill -0 "$pid" 2>/dev/null || fail "ended before the box was closed"
sleep 0.3
xdotool key Return # the box has the keyboard
program_ended || fail "still running 10 s after the box was closed"
[ "$code" -eq 1 ] || fail "exit code $code, not 1"
[ -e "$work/copy/set.ini" ] && fail "settings written although the program never started"
echo "lock failure test passed"
INNER
run_inside_x 100
