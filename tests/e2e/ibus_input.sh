#!/usr/bin/env bash
# Japanese through a real input method: an X server, a D-Bus session and ibus-daemon with the
# Anthy engine of their own; the window started with IBus as its input method; xdotool types
# "nihongo", converts it (Space), commits it (Enter) and sends it (Enter); the log must then hold
# 日本語. A second start in a session set up for uim must say so in the status bar.
# Exit 77 (skipped, with the reason) where IBus or its Anthy engine is missing or cannot start.
#
#   ibus_input.sh DRIVER X_SESSION_SCRIPT
set -euo pipefail
driver=$1
x_session=$2
# shellcheck source-path=SCRIPTDIR source=../support/helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"
for tool in Xvfb xdotool ibus-daemon ibus dbus-run-session; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh)"
done
anthy=""
for candidate in /usr/libexec/ibus-engine-anthy /usr/lib/ibus/ibus-engine-anthy; do
    [ -x "$candidate" ] && anthy=$candidate
done
[ -n "$anthy" ] || skip "ibus-anthy is not installed (scripts/install-deps.sh)"

work=$(mktemp -d)
# Everything started below runs in one process group: the X server, D-Bus, IBus, the window.
trap 'end_group; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/copy" "$work/uim" "$work/runtime"
chmod 0700 "$work/runtime"

cat > "$work/inside.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1
driver=$2
source "$SONORITE_TEST_HELPERS"
unset QT_QPA_PLATFORM # the real X server
# IBus keeps its address under the home folder and its settings in GSettings: both private here.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_RUNTIME_DIR=$work/runtime GSETTINGS_BACKEND=memory
export LANG=C.UTF-8

# The engine is a Python program of the system's: the system's Python first, not one the user
# put before it.
PATH=/usr/bin:/bin:$PATH ibus-daemon --panel=disable --emoji-extension=disable --cache=none >"$work/ibus.log" 2>&1 &
started=""
for _ in $(seq 1 100); do
    # (Setting the engine may report failure although it took: its answer is what counts.)
    ibus engine anthy >/dev/null 2>&1 || true
    if [ "$(ibus engine 2>/dev/null)" = anthy ]; then
        started=yes
        break
    fi
    sleep 0.2
done
if [ -z "$started" ]; then
    cat "$work/ibus.log"
    skip "IBus with the Anthy engine did not start in 20 s (see above)"
fi
export IBUS_ADDRESS
IBUS_ADDRESS=$(ibus address)
echo "ok: ibus-daemon runs the Anthy engine"

# Made before the driver starts: the loop below reads it at once.
: >"$work/driver.log"
QT_IM_MODULE=ibus XMODIFIERS=@im=ibus GTK_IM_MODULE=ibus \
    "$driver" "$work/copy" 日本語 >>"$work/driver.log" 2>&1 &
window_pid=$!
window=""
for _ in $(seq 1 300); do
    window=$(sed -n 's/^WINDOW //p' "$work/driver.log")
    [ -n "$window" ] && break
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/driver.log"; fail "the window did not show"; }
grep -q '^STATUS .*日本語入力' "$work/driver.log" &&
    { cat "$work/driver.log"; fail "a working IBus session was reported as unusable"; }
xdotool windowfocus --sync "$window"
sleep 0.5
# Anthy starts in Latin mode: Ctrl+J turns to hiragana.
xdotool key --delay 100 ctrl+j
xdotool type --delay 100 nihongo
sleep 0.5
xdotool key --delay 300 space Return
# Sent only once the input method has committed the conversion into the chat line.
committed=""
for _ in $(seq 1 300); do
    grep -q '^INPUT 日本語$' "$work/driver.log" && { committed=yes; break; }
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$committed" ] ||
    { cat "$work/driver.log"; fail "the input method did not put 日本語 into the chat line"; }
xdotool key Return
if ! wait_exit 30 "$window_pid"; then
    kill -KILL "$window_pid"
    cat "$work/driver.log"
    fail "the window did not end"
fi
cat "$work/driver.log"
[ "$code" -eq 0 ] || fail "日本語 did not reach the log (exit $code)"
grep -q '^LOG .*日本語' "$work/driver.log" || fail "no log line with 日本語"
echo "ok: typed nihongo, converted and sent: 日本語 is in the log"

# A session set up for uim: Qt 6 has no uim module and no XIM client.
QT_IM_MODULE=uim XMODIFIERS=@im=uim GTK_IM_MODULE=uim \
    "$driver" "$work/uim" --status-only >"$work/uim.log" 2>&1 || true
cat "$work/uim.log"
grep -q '^STATUS 日本語入力：uim .*im-config -n ibus' "$work/uim.log" ||
    fail "the uim session was not reported in the status bar"
echo "ok: a uim session is reported in the status bar"
INNER
chmod +x "$work/inside.sh"
run_as_group 150 dbus-run-session -- "$x_session" "$work/inside.sh" "$work" "$driver"
