#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP close the real program in order: exit code 0, set.ini written,
# port 6711 free again.
set -euo pipefail
program=$1
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

if ss -ltn 'sport = :6711' | grep -q LISTEN; then
    echo "SKIP: port 6711 is taken by another program on this machine"
    exit 77
fi
export QT_QPA_PLATFORM=offscreen

for signal in TERM INT HUP; do
    rm -rf "$work/copy"
    mkdir "$work/copy"
    cp "$program" "$work/copy/sonorite"
    "$work/copy/sonorite" &
    pid=$!
    for _ in $(seq 1 100); do
        ss -ltn 'sport = :6711' | grep -q LISTEN && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended before listening"
        sleep 0.1
    done
    ss -ltn 'sport = :6711' | grep -q LISTEN || fail "not listening on 6711"
    kill "-$signal" "$pid"
    code=0
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "SIG$signal did not end the program within 10 s"
    wait "$pid" || code=$?
    pid=""
    [ "$code" -eq 0 ] || fail "SIG$signal: exit code $code"
    grep -q '^Size=10' "$work/copy/set.ini" 2>/dev/null || fail "SIG$signal: set.ini not written"
    ss -ltn 'sport = :6711' | grep -q LISTEN && fail "SIG$signal: port 6711 still taken"
    echo "SIG$signal: closed in order"
done
echo "signal test passed"
