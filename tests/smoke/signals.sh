#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP close the real program in order: exit code 0, set.ini written,
# port 6711 free again.
set -euo pipefail
program=$1
# shellcheck source-path=SCRIPTDIR source=real_program.sh
source "$(dirname "${BASH_SOURCE[0]}")/real_program.sh"
# shellcheck disable=SC2119 # no X server tools to require: it runs offscreen
begin_program_test
export QT_QPA_PLATFORM=offscreen

for signal in TERM INT HUP; do
    fresh_copy "$program"
    start_program
    wait_listening 10 || fail "not listening on 6711 (program running: $(program_running))"
    kill "-$signal" "$pid"
    program_ended || fail "SIG$signal did not end the program within 10 s"
    [ "$code" -eq 0 ] || fail "SIG$signal: exit code $code"
    grep -q '^Size=10' "$work/copy/set.ini" 2>/dev/null || fail "SIG$signal: set.ini not written"
    listening && fail "SIG$signal: port 6711 still taken"
    echo "SIG$signal: closed in order"
done
echo "signal test passed"
