#!/usr/bin/env bash
# The guest list on the internet: a LAN host behind a home router with NAT and miniupnpd (as in
# router_nat.sh) runs the window with the router method and the guest list at its default, and
# hosts outside post to the router's forwarded port.
#
#   guest_list_nat.sh driver <sonorite_guest_list_driver>
#   guest_list_nat.sh program <sonorite> <x_session.sh>
#
# "driver" runs the window through a driver that also reports the status note; "program" runs the
# shipped program in an X server of its own, registers through the dialog with key presses, and
# reads what was shown from the journal of the shown log beside it.
# - an outside host that is not registered is turned away: no acknowledgement, no line, and the
#   status note names it; registered through the dialog, its line shows;
# - a flood of 200 messages from another registered host shows 20 lines (the other 180 get no
#   acknowledgement) and one note of the refused ones, while the first host's next line shows.
#
# Needs root; skipped with a reason elsewhere.
set -euo pipefail
mode=$1
binary=$2
x_session=${3:-}

# shellcheck source-path=SCRIPTDIR source=router_namespaces.sh
source "$(dirname "${BASH_SOURCE[0]}")/router_namespaces.sh"
require_router_tools
require_tools python3
if [ "$mode" = program ]; then
    require_tools Xvfb xdotool
fi

begin_router_test
# In driver mode the driver's commands go through descriptor 7: closed before the driver is ended.
trap 'exec 7>&- 2>/dev/null; end_router_test' EXIT
wan_flooder=61.211.40.4
started=$(date +%s)

make_router_namespaces
connect_router_namespaces
ip -n "$ns_out" addr add "$wan_flooder/24" dev "$wan_out_link"
load_router_firewall drop <<RULES
        iifname "$lan_router_link" oifname "$wan_router_link" accept
        jump miniupnpd
RULES
write_miniupnpd_config yes "${lan_maps_any_port[@]}"
start_miniupnpd || fail "miniupnpd did not start"

mkdir "$work/lan"
if [ "$mode" = driver ]; then
    mkfifo "$work/commands"
    (cd "$work/lan" && exec ip netns exec "$ns_lan" "$binary") < "$work/commands" > "$work/lan.out" 2>&1 &
    lan_pid=$!
    exec 7> "$work/commands"
else
    # A portable copy: set.ini and the journal beside the program.
    cp "$binary" "$work/lan/sonorite"
    printf '[System]\r\nRouter=1\r\n' > "$work/lan/set.ini"
    cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# In the LAN namespace with its own X server: the program, and key presses for the dialog.
set -uo pipefail
work=$1
program=""
trap '[ -n "$program" ] && kill -KILL "$program" 2>/dev/null' EXIT
"$work/lan/sonorite" &
program=$!
window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name '^ソノリテ$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "ERROR no window"; exit 1; }
echo "WINDOW"
while [ ! -e "$work/register" ]; do sleep 0.1; done
# "ＩＰアドレスの登録" is the third item of the menu bar; the dialog opens with the focus on ＯＫ,
# then come the ten fields (name, address of each row) and the five boxes.
xdotool windowfocus --sync "$window"
xdotool key alt
sleep 0.3
xdotool key Right Right Return
for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name '相手ＩＰアドレスの設定' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 0.3
set -- $(cat "$work/register")
xdotool key Tab Tab
xdotool type guest
xdotool key Tab
xdotool type "$1"
xdotool key Tab
xdotool type flooder
xdotool key Tab
xdotool type "$2"
xdotool key Tab Tab Tab Tab Tab Tab Tab space Tab space Tab Tab Tab Tab space
for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name '相手ＩＰアドレスの設定' >/dev/null 2>&1 || break
    sleep 0.1
done
echo "REGISTERED $*"
while [ ! -e "$work/stop" ]; do sleep 0.1; done
kill -TERM "$program"
wait "$program"
echo "ENDED $?"
program=""
INSIDE
    chmod +x "$work/inside.sh"
    # The X server runs in the machine's own network namespace: one started inside another can
    # take a display number already in use (its abstract socket does not collide there) and
    # replace that server's socket file. The program reaches it through the socket file.
    "$x_session" ip netns exec "$ns_lan" env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" \
        "$work/inside.sh" "$work" > "$work/lan.out" 2>&1 &
    lan_pid=$!
fi

# Posts from outside: <source> <count> <text>; prints how many were acknowledged.
post() {
    timeout 60 ip netns exec "$ns_out" python3 - "$1" "$external" "$2" "$3" <<'PY'
import socket, sys
source, host, count, text = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
acknowledged = 0
for n in range(count):
    line = (text if count == 1 else "%s %d" % (text, n)).encode()
    try:
        with socket.create_connection((host, 6711), timeout=5, source_address=(source, 0)) as c:
            c.sendall(b"0004%s%04d%s" % (b"kage", len(line), line))
            reply = b""
            while len(reply) < 16:
                chunk = c.recv(16 - len(reply))
                if not chunk:
                    break
                reply += chunk
            acknowledged += reply == b"OK" + b" " * 14
    except OSError:
        pass
print(acknowledged)
PY
}
note() { grep '^NOTE ' "$work/lan.out" | tail -n 1 | cut -c6-; }
# How many shown lines hold the text: the driver's report, or the journal of the shown log.
lines() {
    if [ "$mode" = driver ]; then
        grep -c "^MSG kage $1" "$work/lan.out" || true
    else
        { grep -a -o "$1" "$work/lan/sonorite.journal" 2>/dev/null || true; } | wc -l
    fi
}
shown() { [ "$(lines "$1")" -ge 1 ]; }
noted() { [ "$mode" = program ] || grep -q "^NOTE .*$1" "$work/lan.out"; }

external=$wan_router
if [ "$mode" = driver ]; then
    wait_for 30 grep -q '^EXTERNAL '"$wan_router"'$' "$work/lan.out" \
        || fail "the LAN program did not get the router's outside address"
else
    wait_for 30 forwards 6711 || fail "the program did not map its port on the router"
fi
wait_for 5 noted "登録したアドレスからのみ受信" \
    || fail "the guest list is not on by default with the router method"

[ "$(post "$wan_out" 1 "from a stranger")" = 0 ] || fail "an unregistered host was acknowledged"
wait_for 5 noted "未登録のアドレスから1件を拒否（$wan_out）" \
    || fail "the note does not name the refused host: $(note)"

if [ "$mode" = driver ]; then
    echo "REGISTER $wan_out $wan_flooder" >&7
else
    echo "$wan_out $wan_flooder" > "$work/register.new"
    mv "$work/register.new" "$work/register"
fi
wait_for 20 grep -q '^REGISTERED ' "$work/lan.out" || fail "the dialog did not register"
[ "$(post "$wan_out" 1 "registered now")" = 1 ] || fail "the registered host was refused"
wait_for 10 shown "registered now" || fail "the registered host's line did not show"
[ "$(lines "from a stranger")" = 0 ] || fail "the refused line was shown"

[ "$(post "$wan_flooder" 200 "flood")" = 20 ] || fail "not exactly 20 of the flood acknowledged"
[ "$(post "$wan_out" 1 "while flooded")" = 1 ] || fail "the other host was refused during the flood"
wait_for 10 shown "while flooded" || fail "the other host's line did not show"
wait_for 10 noted "送信が多すぎるアドレスから180件を拒否（$wan_flooder）" \
    || fail "no note of the refused flood: $(note)"
[ "$(lines "flood [0-9]")" = 20 ] || fail "$(lines "flood [0-9]") lines of the flood shown, not 20"
if [ "$mode" = driver ]; then
    [ "$(note | grep -o '送信が多すぎる' | wc -l)" = 1 ] || fail "the flood is noted more than once"
    kill -TERM "$lan_pid"
else
    touch "$work/stop"
fi
wait_for 15 process_ended "$lan_pid" || fail "the LAN program did not end"
lan_pid=""
echo "--- LAN program"; cat "$work/lan.out"
echo "guest list test passed in $(($(date +%s) - started)) s"
