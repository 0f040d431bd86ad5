#!/usr/bin/env bash
# The shipped program on a LAN host behind a home router running miniupnpd (network
# namespaces), with a host outside posting to it. Run inside an X server (x_session.sh):
#
#   reach_real.sh <ipv6|portset> <program> <post_message.py>
#
# ipv6:    the router forwards IPv6 but its firewall drops new inbound connections except what
#          miniupnpd opens as pinholes (IGDv2). A post from outside fails while the program uses
#          the LAN method, arrives once the IPv6 method is chosen (set.ini before the start), and
#          fails again after the program has ended.
# portset: an IPv4 NAT router whose permission rules forward only outside ports 16384-16399.
#          The program with the router method shows OUTSIDE:P with P in that range, a post to
#          that port arrives, its own line comes back, and nothing stays mapped after the end.
#
# Needs root; skipped with a reason elsewhere. The addresses look ordinary because miniupnpd
# refuses private and reserved ones; they exist only between these namespaces, none of which
# has a route to any real network.
set -euo pipefail
mode=$1
program=$2
post_script=$3

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
for tool in ip nft xdotool python3 unshare; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/sbin/miniupnpd ] || skip "miniupnpd-nftables is not installed"
[ -n "${DISPLAY:-}" ] || skip "no X server (run under x_session.sh)"
python3 -c 'import tkinter' 2>/dev/null || skip "python3-tk is not installed"

tag=$$
ns_lan="snr-lan-$tag"
ns_router="snr-rtr-$tag"
ns_out="snr-out-$tag"
lan4=192.168.77.10
router_lan4=192.168.77.1
router_wan4=61.211.40.1
out4=61.211.40.2
lan6=2400:4050:aa:77::10
router_lan6=2400:4050:aa:77::1
router_wan6=2400:4050:aa:ff::1
out6=2400:4050:aa:ff::2
work=$(mktemp -d)
started=$(date +%s)
prog_pid=""
upnpd_pid=""
listener_pid=""

cleanup() {
    set +e
    for pid in $prog_pid $listener_pid $upnpd_pid; do kill "$pid" 2>/dev/null; done
    sleep 0.3
    for pid in $prog_pid $listener_pid $upnpd_pid; do kill -9 "$pid" 2>/dev/null; done
    ip netns del "$ns_lan" 2>/dev/null
    ip netns del "$ns_router" 2>/dev/null
    ip netns del "$ns_out" 2>/dev/null
    rm -rf "/etc/netns/$ns_lan" "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- program"; cat "$work/program.out" 2>/dev/null
    echo "--- record"; cat "$work/lan/router-open.txt" 2>/dev/null
    echo "--- miniupnpd"; tail -n 40 "$work/miniupnpd.log" 2>/dev/null
    echo "--- router rules"; ip netns exec "$ns_router" nft list ruleset 2>/dev/null
    echo "--- LAN addresses"; ip -n "$ns_lan" addr 2>/dev/null
    exit 1
}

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
ip link add "lh$tag" type veth peer name "lr$tag" 2>/dev/null || skip "cannot make veth pairs here"
ip link add "wr$tag" type veth peer name "wo$tag"
ip link set "lh$tag" netns "$ns_lan"
ip link set "lr$tag" netns "$ns_router"
ip link set "wr$tag" netns "$ns_router"
ip link set "wo$tag" netns "$ns_out"
for ns in "$ns_lan" "$ns_router" "$ns_out"; do
    ip -n "$ns" link set lo up
done
ip netns exec "$ns_lan" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
ip netns exec "$ns_lan" sysctl -qw "net.ipv6.conf.lh$tag.accept_dad=0" \
    "net.ipv6.conf.lh$tag.use_tempaddr=2"
ip netns exec "$ns_router" sysctl -qw net.ipv6.conf.all.accept_dad=0 \
    net.ipv6.conf.default.accept_dad=0 net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1
ip netns exec "$ns_out" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
ip -n "$ns_lan" link set "lh$tag" up
ip -n "$ns_lan" addr add "$lan4/24" dev "lh$tag"
ip -n "$ns_lan" route add default via "$router_lan4"
# The stable address, with privacy addresses made from it: the system's default source is then
# the temporary one, which the router would refuse to open a pinhole for. (A temporary address
# is made only when the link is already up.)
ip -n "$ns_lan" -6 addr add "$lan6/64" dev "lh$tag" mngtmpaddr
ip -n "$ns_lan" -6 route add default via "$router_lan6"
ip -n "$ns_router" addr add "$router_lan4/24" dev "lr$tag"
ip -n "$ns_router" addr add "$router_wan4/24" dev "wr$tag"
ip -n "$ns_router" -6 addr add "$router_lan6/64" dev "lr$tag"
ip -n "$ns_router" -6 addr add "$router_wan6/64" dev "wr$tag"
ip -n "$ns_router" link set "lr$tag" up
ip -n "$ns_router" link set "wr$tag" up
ip -n "$ns_out" addr add "$out4/24" dev "wo$tag"
ip -n "$ns_out" -6 addr add "$out6/64" dev "wo$tag"
ip -n "$ns_out" link set "wo$tag" up
ip -n "$ns_out" -6 route add default via "$router_wan6"

# The router's firewall: what miniupnpd opens goes into chain miniupnpd, which is consulted
# before new inbound IPv6 connections are dropped.
ip netns exec "$ns_router" nft -f - <<NFT || skip "nftables is not available in this kernel"
table inet filter {
    chain forward {
        type filter hook forward priority 0; policy accept;
        ct state established,related accept
        iifname "lr$tag" accept
        jump miniupnpd
        meta nfproto ipv6 iifname "wr$tag" ct state new drop
        meta nfproto ipv4 iifname "wr$tag" ct state new drop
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
        meta nfproto ipv4 oifname "wr$tag" masquerade
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
}
NFT

if [ "$mode" = portset ]; then
    permissions="allow 16384-16399 192.168.77.0/24 6711
deny 0-65535 0.0.0.0/0 0-65535"
else
    permissions="allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535"
fi
# No ipv6_listening_ip: it would make the HTTP socket IPv6-only and the SSDP socket miss ff02::c.
cat > "$work/miniupnpd.conf" <<CONF
ext_ifname=wr$tag
ext_ifname6=wr$tag
listening_ip=lr$tag
http_port=0
enable_upnp=yes
enable_natpmp=yes
secure_mode=yes
system_uptime=yes
force_igd_desc_v1=no
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07c
$permissions
CONF
# Without a syslog daemon miniupnpd writes every line to /dev/console as well; a mount namespace
# of its own sends that to /dev/null.
unshare -m sh -c "mount --bind /dev/null /dev/console && exec ip netns exec $ns_router \
    /usr/sbin/miniupnpd -f $work/miniupnpd.conf -d -P $work/miniupnpd.pid" \
    > "$work/miniupnpd.log" 2>&1 &
upnpd_pid=$!
wait_for 10 sh -c "ip netns exec $ns_router ss -lun | grep -q ':5351 '" \
    || fail "miniupnpd did not start"

mkdir -p "/etc/netns/$ns_lan" "$work/lan"
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" > "/etc/netns/$ns_lan/hosts"
cp "$program" "$work/lan/sonorite"

post_from_outside() { # host port from text [timeout]
    ip netns exec "$ns_out" python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
from post_message import post, ACK
sys.exit(0 if post(sys.argv[4], sys.argv[5], host=sys.argv[2], port=int(sys.argv[3]),
                   timeout=float(sys.argv[6])) == ACK else 1)
' "$(dirname "$post_script")" "$1" "$2" "$3" "$4" "${5:-5}" 2>>"$work/post.err"
}

start_program() { # set.ini [System] lines
    # The outside host posting here is nobody's registered player; the guest list, which would
    # turn it away once the port is open, has tests of its own.
    printf '[System]\r\n%s\r\nGuestList=0\r\n' "$1" > "$work/lan/set.ini"
    (cd "$work/lan" && exec ip netns exec "$ns_lan" env -u QT_QPA_PLATFORM DISPLAY="$DISPLAY" \
        ./sonorite) > "$work/program.out" 2>&1 &
    prog_pid=$!
    wait_for 30 sh -c "ip netns exec $ns_lan ss -ltn | grep -q ':6711 '" \
        || fail "the program does not listen"
    window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --onlyvisible --pid "$prog_pid" --name '^ソノリテ$' 2>/dev/null \
            | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window"
}

stop_program() {
    kill -TERM "$prog_pid"
    wait_for 15 sh -c "! kill -0 $prog_pid 2>/dev/null" || fail "the program did not end"
    wait "$prog_pid" || fail "the program ended with an error"
    prog_pid=""
}

arrived() { # text: in the journal of the shown log, written when a message arrives
    grep -aqF "$1" "$work"/lan/*.journal 2>/dev/null
}

# The own address as the window shows it: selected and copied from the read-only field.
own_address() {
    xdotool mousemove --window "$window" 240 58 click 1 key --clearmodifiers ctrl+a ctrl+c
    sleep 0.3
    python3 -c 'import tkinter; r = tkinter.Tk(); r.withdraw(); print(r.clipboard_get())' \
        2>/dev/null || true
}

# Types a chat line as a player does: the name, then the line and Enter.
type_line() { # name text
    xdotool mousemove --window "$window" 60 58 click 1 type --delay 20 "$1"
    xdotool mousemove --window "$window" 200 109 click 1 type --delay 20 "$2"
    xdotool key --clearmodifiers Return
}

if [ "$mode" = ipv6 ]; then
    start_program "IPv6=0"
    if post_from_outside "$lan6" 6711 outsider "before the method" 3; then
        fail "the router let a post in before the IPv6 method was chosen"
    fi
    stop_program

    start_program "IPv6=1"
    # The pinhole is for the stable address, asked for from it, not from the temporary one.
    # nftables shows the address matched as 128 bits of hexadecimal.
    lan6_hex=$(python3 -c 'import ipaddress, sys; print(ipaddress.ip_address(sys.argv[1]).packed.hex())' "$lan6")
    pinhole() {
        ip netns exec "$ns_router" nft list chain inet filter miniupnpd 2>/dev/null \
            | grep -q "dport 6711 .*0x$lan6_hex "
    }
    wait_for 30 pinhole || fail "no pinhole for $lan6"
    address=$(own_address)
    [ "$address" = "$lan6" ] || fail "own address is '$address', not $lan6"
    grep -q "^pinhole [0-9]* $lan6\$" "$work/lan/router-open.txt" || fail "the pinhole is not recorded"
    post_from_outside "$lan6" 6711 outsider "hello over IPv6" 10 \
        || fail "the post from outside did not arrive: $(cat "$work/post.err")"
    wait_for 10 arrived "hello over IPv6" || fail "the message from outside is not shown"
    type_line taro "own line over IPv6"
    wait_for 15 arrived "own line over IPv6" || fail "the own line did not come back"
    stop_program
    if pinhole; then
        fail "the pinhole outlived the program"
    fi
    [ ! -e "$work/lan/router-open.txt" ] || fail "the record outlived the removal"
    # Something listens again: only the closed window can stop the post now.
    ip netns exec "$ns_lan" python3 -c '
import socket, time
s = socket.socket(socket.AF_INET6); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("::", 6711)); s.listen(8); time.sleep(60)' &
    listener_pid=$!
    wait_for 10 sh -c "ip netns exec $ns_lan ss -ltn | grep -q ':6711 '" || fail "no listener"
    if post_from_outside "$lan6" 6711 outsider "after the end" 3; then
        fail "a post still went through the router after the program ended"
    fi
else
    start_program "Router=1"
    mapped_port() {
        ip netns exec "$ns_router" nft list chain inet filter prerouting_miniupnpd 2>/dev/null \
            | sed -n 's/.* dport \([0-9]*\) .*/\1/p' | head -n 1
    }
    wait_for 40 sh -c "[ -n \"\$(ip netns exec $ns_router nft list chain inet filter \
        prerouting_miniupnpd 2>/dev/null | grep 'dport')\" ]" || fail "nothing was mapped"
    port=$(mapped_port)
    [ "$port" -ge 16384 ] && [ "$port" -le 16399 ] || fail "mapped port $port is outside the set"
    address=""
    for _ in $(seq 1 20); do
        address=$(own_address)
        [ "$address" = "$router_wan4:$port" ] && break
        sleep 0.5
    done
    [ "$address" = "$router_wan4:$port" ] || fail "own address is '$address', not $router_wan4:$port"
    grep -q "^mapping UPnP $port $lan4\$" "$work/lan/router-open.txt" \
        || fail "the mapping is not recorded"
    post_from_outside "$router_wan4" "$port" outsider "hello through port $port" 10 \
        || fail "the post from outside did not arrive: $(cat "$work/post.err")"
    wait_for 10 arrived "hello through port $port" || fail "the message from outside is not shown"
    type_line taro "own line through the port set"
    wait_for 15 arrived "own line through the port set" || fail "the own line did not come back"
    stop_program
    [ -z "$(mapped_port)" ] || fail "the mapping outlived the program"
    [ ! -e "$work/lan/router-open.txt" ] || fail "the record outlived the removal"
fi

echo "reach test ($mode) passed in $(($(date +%s) - started)) s"
