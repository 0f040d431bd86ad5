#!/usr/bin/env bash
# A full disk under the journal, on the real program in a real X server: the program keeps
# acknowledging and showing messages, and says once (one warning window) that the journal
# cannot be written. The program folder is a small tmpfs in a mount namespace of its own.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=real_program.sh
source "$(dirname "${BASH_SOURCE[0]}")/real_program.sh"
if [ "${1:-}" != "--inside" ]; then
    [ "$(id -u)" -eq 0 ] || skip "needs root for a private tmpfs"
    require_tools unshare Xvfb xdotool python3 ss
    skip_if_port_taken
    exec timeout 120 unshare --mount --propagation private "$0" --inside "$1"
fi
program=$2
work=$(mktemp -d)
# The mount goes with this namespace anyway; a program still ending may keep it busy a moment.
end_full_disk_test() {
    end_group
    kill_program
    umount -l "$work/copy" 2>/dev/null || true
    rm -rf "$work" || true
}
trap end_full_disk_test EXIT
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
source "$SONORITE_PROGRAM_HELPERS"
unset QT_QPA_PLATFORM
trap kill_program EXIT
start_program
wait_listening 10 || true
windows() { visible '^ソノリテ$' | wc -l; }
wait_for 10 shown_at_least '^ソノリテ$' 1 || true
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
wait_for 5 shown_at_least '^ソノリテ$' 2 || true
[ "$(windows)" -eq 2 ] || fail "no warning that the journal cannot be written"
post_all
sleep 2
[ "$(windows)" -eq 2 ] || fail "the warning came more than once"
kill -0 "$pid" || fail "the program ended"
echo "full disk test passed"
INNER
XDG_RUNTIME_DIR=$work run_inside_x 110
