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
# Needs root; skipped with a reason elsewhere. The outside addresses exist only between these
# namespaces, none of which has a route to any real network.
set -euo pipefail
mode=$1
binary=$2
x_session=${3:-}

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
command -v ip >/dev/null || skip "iproute2 is not installed"
command -v nft >/dev/null || skip "nftables is not installed"
command -v python3 >/dev/null || skip "python3 is not installed"
if [ "$mode" = program ]; then
    command -v Xvfb >/dev/null || skip "Xvfb is not installed"
    command -v xdotool >/dev/null || skip "xdotool is not installed"
fi
[ -x /usr/sbin/miniupnpd ] || skip "miniupnpd-nftables is not installed"

tag=$$
ns_lan="sonorite-lan-$tag"
ns_router="sonorite-router-$tag"
ns_out="sonorite-out-$tag"
lan_host=192.168.77.11
lan_router=192.168.77.1
wan_router=61.211.40.1
wan_out=61.211.40.2
wan_flooder=61.211.40.4
work=$(mktemp -d)
started=$(date +%s)

cleanup() {
    set +e
    [ -n "${lan_pid:-}" ] && kill "$lan_pid" 2>/dev/null
    exec 7>&- 2>/dev/null
    [ -n "${upnpd_pid:-}" ] && kill "$upnpd_pid" 2>/dev/null
    sleep 0.2
    [ -n "${lan_pid:-}" ] && kill -9 "$lan_pid" 2>/dev/null
    [ -n "${upnpd_pid:-}" ] && kill -9 "$upnpd_pid" 2>/dev/null
    ip netns del "$ns_lan" 2>/dev/null
    ip netns del "$ns_router" 2>/dev/null
    ip netns del "$ns_out" 2>/dev/null
    rm -rf "/etc/netns/$ns_lan" "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- LAN program"; cat "$work/lan.out" 2>/dev/null
    echo "--- miniupnpd"; tail -n 40 "$work/miniupnpd.log" 2>/dev/null
    echo "--- router rules"; ip netns exec "$ns_router" nft list ruleset 2>/dev/null
    exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local limit=$1
    shift
    local deadline=$(($(date +%s) + limit))
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

ip netns add "$ns_lan" 2>/dev/null || skip "cannot make network namespaces here"
ip netns add "$ns_router"
ip netns add "$ns_out"
ip link add "lan-h$tag" type veth peer name "lan-r$tag" 2>/dev/null || skip "cannot make veth pairs here"
ip link add "wan-r$tag" type veth peer name "wan-o$tag"
ip link set "lan-h$tag" netns "$ns_lan"
ip link set "lan-r$tag" netns "$ns_router"
ip link set "wan-r$tag" netns "$ns_router"
ip link set "wan-o$tag" netns "$ns_out"
for ns in "$ns_lan" "$ns_router" "$ns_out"; do
    ip -n "$ns" link set lo up
done
ip -n "$ns_lan" addr add "$lan_host/24" dev "lan-h$tag"
ip -n "$ns_lan" link set "lan-h$tag" up
ip -n "$ns_lan" route add default via "$lan_router"
ip -n "$ns_router" addr add "$lan_router/24" dev "lan-r$tag"
ip -n "$ns_router" addr add "$wan_router/24" dev "wan-r$tag"
ip -n "$ns_router" link set "lan-r$tag" up
ip -n "$ns_router" link set "wan-r$tag" up
ip -n "$ns_out" addr add "$wan_out/24" dev "wan-o$tag"
ip -n "$ns_out" addr add "$wan_flooder/24" dev "wan-o$tag"
ip -n "$ns_out" link set "wan-o$tag" up
ip netns exec "$ns_router" sysctl -qw net.ipv4.ip_forward=1

# The structure miniupnpd fills in (the package's own init script is not usable as shipped).
ip netns exec "$ns_router" nft -f - <<NFT || skip "nftables NAT is not available in this kernel"
table inet filter {
    chain forward {
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        iifname "lan-r$tag" oifname "wan-r$tag" accept
        jump miniupnpd
    }
    chain miniupnpd {
    }
    chain prerouting {
        type nat hook prerouting priority -100; policy accept;
        jump prerouting_miniupnpd
    }
    chain postrouting {
        type nat hook postrouting priority 100; policy accept;
        jump postrouting_miniupnpd
        oifname "wan-r$tag" masquerade
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
}
NFT

upnp=yes
cat > "$work/miniupnpd.conf" <<CONF
ext_ifname=wan-r$tag
listening_ip=lan-r$tag
http_port=0
enable_upnp=$upnp
enable_natpmp=yes
secure_mode=yes
system_uptime=yes
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
ip netns exec "$ns_router" /usr/sbin/miniupnpd -f "$work/miniupnpd.conf" -d -P "$work/miniupnpd.pid" \
    > "$work/miniupnpd.log" 2>&1 &
upnpd_pid=$!
wait_for 10 sh -c "ip netns exec $ns_router ss -lun | grep -q ':5351 '" \
    || fail "miniupnpd did not start"

# The LAN host's name resolves to loopback only, as on a default Debian machine.
mkdir -p "/etc/netns/$ns_lan" "$work/lan"
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" > "/etc/netns/$ns_lan/hosts"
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
    ip netns exec "$ns_lan" env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" \
        "$x_session" "$work/inside.sh" "$work" > "$work/lan.out" 2>&1 &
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
forwarded() {
    ip netns exec "$ns_router" nft list chain inet filter prerouting_miniupnpd | grep -q 'dport 6711'
}

external=$wan_router
if [ "$mode" = driver ]; then
    wait_for 30 grep -q '^EXTERNAL '"$wan_router"'$' "$work/lan.out" \
        || fail "the LAN program did not get the router's outside address"
else
    wait_for 30 forwarded || fail "the program did not map its port on the router"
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
wait_for 15 sh -c "! kill -0 $lan_pid 2>/dev/null" || fail "the LAN program did not end"
lan_pid=
echo "--- LAN program"; cat "$work/lan.out"
echo "guest list test passed in $(($(date +%s) - started)) s"
