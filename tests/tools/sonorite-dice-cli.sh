#!/usr/bin/env bash
# sonorite-dice's answers: the text and exit 0 for a command, nothing and exit 1 for other lines,
# exit 2 for recorded faces that run out or belong to another die, a refusal or wrong usage.
set -uo pipefail
program=$1
failures=0

# expect EXIT_CODE EXPECTED_STDOUT ARGS...
expect() {
    local code=$1 text=$2
    shift 2
    local out status
    out=$(timeout 10 "$program" "$@" 2>/dev/null)
    status=$?
    if [ "$status" -ne "$code" ] || [ "$out" != "$text" ]; then
        echo "FAIL: sonorite-dice $*"
        echo "  expected exit $code and: $text"
        echo "  got      exit $status and: $out"
        failures=$((failures + 1))
    fi
}

expect 0 "(2D6+1>=7) ＞ 8[3,5]+1 ＞ 9 ＞ 成功" --rands 6:3,6:5 "2D6+1>=7"
expect 0 "(1D100<=65) ＞ 42 ＞ 成功" --rands 100:42 "1D100<=65 目星"
expect 0 "(2D6+1>=7) ＞ 8[3,5]+1 ＞ 9 ＞ 成功" --rands 6:3,6:5 "２Ｄ６＋１＞＝７"
expect 0 $'#1\n(1D6) ＞ 2\n\n#2\n(1D6) ＞ 4' --rands 6:2,6:4 "x2 1D6"
expect 0 "c(1+2) ＞ 3" "C(1+2)"
expect 1 "" "こんにちは"
expect 1 "" "134"
expect 1 "" --rands 6:1 "1+2"
# The list runs out, or its next face is of another die.
expect 2 "" --rands 6:3 "2D6"
expect 2 "" --rands 10:3,10:4 "2D6"
expect 2 "" --rands "6:x" "1D6"
# Refused: more dice than one roll may have.
expect 2 "" "201D6"
expect 2 ""
expect 2 "" --rands
# Game systems: their commands, the common ones within them, and "--" before a line that
# begins with "-".
expect 0 "(1D100<=50) ＞ 30 ＞ 成功" --system Cthulhu --rands 100:30 "CCB<=50 目星"
expect 1 "" --rands 100:30 "CCB<=50"
expect 0 "(2D6) ＞ 8[3,5] ＞ 8" --system SwordWorld2_5 --rands 6:3,6:5 "2D6"
expect 0 "(1D100) ＞ 19" --system Cthulhu7th --rands 100:19 -- "cc"
expect 0 "c(-1+2) ＞ 1" -- "C(-1+2)"
expect 1 "" -- "-1+2"
expect 2 "" --system Nope "1D6"
expect 2 "" --system
expect 0 "DiceBot	汎用（ダイスボット）
Cthulhu	クトゥルフ神話TRPG
Cthulhu7th	クトゥルフ神話TRPG（第7版）
SwordWorld2_0	ソード・ワールド2.0
SwordWorld2_5	ソード・ワールド2.5
DoubleCross	ダブルクロス3rd
Emoklore	エモクロアTRPG" --list-systems

# Without recorded faces the faces come from the generator and stay on the die.
for _ in 1 2 3 4 5; do
    out=$(timeout 10 "$program" "1D6")
    status=$?
    case "$out" in
        "(1D6) ＞ "[1-6]) ;;
        *) echo "FAIL: 1D6 gave exit $status and: $out"; failures=$((failures + 1)) ;;
    esac
done

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
