#!/usr/bin/env bash
# Runs a command in an X server of its own and returns the command's exit code:
#
#   x_session.sh COMMAND [ARG...]
#
# Xvfb picks a free display itself (-displayfd), and the server is ended and waited for before
# this script returns. (xvfb-run does neither: it picks a number by looking for lock files and
# leaves its server still shutting down, which then removes the next server's socket on the same
# display number.)
#
# Run it in the machine's own network namespace, and put `ip netns exec` into COMMAND instead:
# a server started inside another namespace does not see the abstract sockets of the servers
# outside it, can pick a display number already in use, and replaces that server's socket file.
set -uo pipefail
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
work=$(mktemp -d)
server=""
child=""
cleanup() {
    [ -n "$child" ] && kill -TERM "$child" 2>/dev/null
    if [ -n "$server" ]; then
        kill -TERM "$server" 2>/dev/null
        for _ in $(seq 1 100); do
            kill -0 "$server" 2>/dev/null || break
            sleep 0.05
        done
        kill -KILL "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/server.log" 2>&1 &
server=$!
display=""
for _ in $(seq 1 200); do
    display=$(head -n 1 "$work/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$display" ]; then
    echo "FAIL: the X server did not start"
    cat "$work/server.log"
    exit 1
fi
# In the background, so that a signal to this script is handled at once.
DISPLAY=":$display" "$@" &
child=$!
wait "$child"
code=$?
child=""
exit "$code"
