#!/usr/bin/env bash
# Runs one GoogleTest program and reports a run with skipped tests as skipped (exit 77): a
# skipped test exits 0 and would otherwise show as passed.
set -uo pipefail
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] && grep -q '^\[  SKIPPED \]' "$output"; then
    exit 77
fi
exit "$status"
