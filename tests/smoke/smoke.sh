#!/usr/bin/env bash
# Starts the real program in a real X server (Xvfb) in a scratch program folder and checks it from
# outside. Exit 77: skipped (port 6711 taken, or no X server tools here).
set -euo pipefail
program=$1
# The real X11 start is what is tested, whatever the caller's platform setting.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# shellcheck source-path=SCRIPTDIR source=real_program.sh
source "$(dirname "${BASH_SOURCE[0]}")/real_program.sh"
begin_program_test Xvfb xdotool ss python3
fresh_copy "$program"

cat > "$work/inside.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1
source "$SONORITE_PROGRAM_HELPERS"
trap kill_program EXIT
start_program
# It listens on 6711 on every address: one socket for IPv4 and IPv6 ("*"), or IPv4's alone on a
# machine without IPv6.
every_address() { ss -ltn 'sport = :6711' | grep -Eq '(\*|0\.0\.0\.0):6711'; }
every_address_or_ended() { every_address || process_ended "$pid"; }
wait_for 10 every_address_or_ended || true
every_address || fail "not listening on every address of 6711 (program running: $(program_running))"
# The window is mapped on the screen, not merely created.
wait_window '^ソノリテ$' 10 >/dev/null || fail "no visible window named ソノリテ"
# A second copy ends at once with exit code 0 and shows nothing.
windows_before=$(xdotool search --name '^ソノリテ$' | wc -l)
start=$(date +%s%N)
code=0
timeout -s KILL 5 "$work/copy/sonorite" || code=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$code" -eq 0 ] || fail "second copy exited with $code"
[ "$elapsed" -lt 1000 ] || fail "second copy took ${elapsed} ms"
[ "$(xdotool search --name '^ソノリテ$' | wc -l)" -eq "$windows_before" ] || fail "a second window appeared"
# The first copy still serves: one framed message gets the acknowledgement.
timeout 10 "$smoke_dir/post_message.py" smok ok || fail "no acknowledgement"
if ip -6 addr show dev lo 2>/dev/null | grep -q 'inet6 ::1'; then
    timeout 10 python3 -c 'from post_message import post, ACK
raise SystemExit(0 if post("smok", "over IPv6", host="::1") == ACK else 1)' \
        || fail "no acknowledgement over IPv6"
fi
kill -0 "$pid" || fail "first copy died"
# A shutdown's close: in order, within 10 s, exit code 0.
kill -TERM "$pid"
program_ended || fail "the program did not close within 10 s"
[ "$code" -eq 0 ] || fail "the program exited with $code at close"
echo "smoke test passed"
INNER
run_inside_x 90
