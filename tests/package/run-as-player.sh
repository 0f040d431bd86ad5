#!/bin/bash
# Runs inside the clean Debian root as the ordinary user "player", in a network namespace of its
# own: starts the program with its menu entry's command under Xvfb, checks that it listens and
# shows its window, keeps a picture of its menu bar, closes it, and checks where its settings
# went.
#
#   run-as-player.sh PICTURE_NAME      (the picture: /tmp/menu-PICTURE_NAME.{rgb,png})
set -euo pipefail
fail() { echo "FAIL: $*"; exit 1; }
cd "$HOME"
export XDG_RUNTIME_DIR=$(mktemp -d)
screen=/tmp/screen/Xvfb_screen0

# Starts the program, waits for its window, keeps a picture of the window's top (the menu bar)
# as /tmp/menu-NAME.{rgb,png}, and closes it as a window manager's close button does.
start_and_close() { # command, picture name
    program_pid=""
    trap 'if [ -n "$program_pid" ]; then kill -KILL "$program_pid" 2>/dev/null || true; fi' EXIT
    sh -c "exec $1" &
    program_pid=$!
    listening=""
    for _ in $(seq 1 150); do
        if ss -ltn 'sport = :6711' | grep -q LISTEN; then listening=yes; break; fi
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.2
    done
    [ -n "$listening" ] || fail "the program does not listen on 6711"
    echo "ok: listens on 6711"
    window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --onlyvisible --name '^ソノリテ$' 2>/dev/null | head -n 1) &&
            [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window named ソノリテ"
    echo "ok: window shows"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # No window manager: the window's top rows are its menu bar, then the first labels.
    python3 /tmp/menu-text.py crop "$screen" "$X" "$Y" "$WIDTH" 40 "/tmp/menu-$2"
    # The close button's request; the program asks whether to send the logout line first.
    python3 /tmp/close-window.py "$window"
    question=""
    for _ in $(seq 1 50); do
        # Only once it is mapped: focus on a window not yet shown is an X error.
        question=$(xdotool search --onlyvisible --name 'ログアウトメッセージの確認' 2>/dev/null |
            head -n 1) &&
            [ -n "$question" ] && break
        sleep 0.1
    done
    [ -n "$question" ] || fail "no logout question after the close request"
    xdotool windowfocus --sync "$question"
    xdotool key n # いいえ(&N): close without sending
    for _ in $(seq 1 50); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "the program did not end after the close (an error box about set.ini?)"
    fi
    code=0
    wait "$program_pid" || code=$?
    program_pid=""
    [ "$code" -eq 0 ] || fail "the program ended with $code"
    echo "ok: closed cleanly"
}

if [ "${1:-}" = "--in-x" ]; then
    start_and_close "$2" "$3"
    exit 0
fi
picture=$1
entry=$(ls /usr/share/applications/*.desktop | head -n 1)
# The command without the entry's field codes (%f, %U, ...).
command=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[fFuUdDnNickvm]//g')
[ -n "$command" ] || fail "no Exec line in $entry"
echo "menu entry $entry starts: $command"

mkdir -p /tmp/screen
xvfb-run -a -s "-screen 0 1024x768x24 -fbdir /tmp/screen" bash "$0" --in-x "$command" "$picture"

[ -f "$HOME/.config/sonorite/set.ini" ] || fail "no ~/.config/sonorite/set.ini after the close"
echo "ok: settings in ~/.config/sonorite/set.ini"
[ ! -e /usr/bin/set.ini ] || fail "set.ini was written beside the program"
