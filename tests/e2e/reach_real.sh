#!/usr/bin/env bash
# The shipped program on a LAN host behind a home router running miniupnpd (network
# namespaces), with a host outside posting to it. Run inside an X server (x_session.sh):
#
#   reach_real.sh <ipv6|portset> <program> <post_message.py>
#
# ipv6:    the router forwards IPv6 but its firewall drops new inbound connections except what
#          miniupnpd opens as pinholes (IGDv2). A post from outside fails while the program uses
#          the LAN method, arrives once the IPv6 method is chosen (set.ini before the start),
#          arrives at the new address after the line is given a new prefix while the program
#          runs, and fails again after the program has ended.
# portset: an IPv4 NAT router whose permission rules forward only outside ports 16384-16399.
#          The program with the router method shows OUTSIDE:P with P in that range, a post to
#          that port arrives, its own line comes back, and nothing stays mapped after the end.
#
# Needs root; skipped with a reason elsewhere.
set -euo pipefail
mode=$1
program=$2
post_script=$3

# shellcheck source-path=SCRIPTDIR source=router_namespaces.sh
source "$(dirname "${BASH_SOURCE[0]}")/router_namespaces.sh"
require_router_tools
require_tools xdotool python3
[ -n "${DISPLAY:-}" ] || skip "no X server (run under x_session.sh)"
python3 -c 'import tkinter' 2>/dev/null || skip "python3-tk is not installed"

lan_host6=2400:4050:aa:77::10
lan_router6=2400:4050:aa:77::1
wan_router6=2400:4050:aa:ff::1
wan_out6=2400:4050:aa:ff::2
begin_router_test
started=$(date +%s)

make_router_namespaces
# No duplicate address detection: an address is usable as soon as it is added.
for ns in "$ns_lan" "$ns_router" "$ns_out"; do
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
done
ip netns exec "$ns_lan" sysctl -qw "net.ipv6.conf.$lan_host_link.accept_dad=0" \
    "net.ipv6.conf.$lan_host_link.use_tempaddr=2"
ip netns exec "$ns_router" sysctl -qw net.ipv6.conf.all.forwarding=1
connect_router_namespaces
# The stable address, with privacy addresses made from it: the system's default source is then
# the temporary one, which the router would refuse to open a pinhole for. (A temporary address
# is made only when the link is already up.)
ip -n "$ns_lan" -6 addr add "$lan_host6/64" dev "$lan_host_link" mngtmpaddr
ip -n "$ns_lan" -6 route add default via "$lan_router6"
ip -n "$ns_router" -6 addr add "$lan_router6/64" dev "$lan_router_link"
ip -n "$ns_router" -6 addr add "$wan_router6/64" dev "$wan_router_link"
ip -n "$ns_out" -6 addr add "$wan_out6/64" dev "$wan_out_link"
ip -n "$ns_out" -6 route add default via "$wan_router6"

# What miniupnpd opens goes into chain miniupnpd, which is consulted before new inbound
# connections are dropped.
load_router_firewall accept <<RULES
        iifname "$lan_router_link" accept
        jump miniupnpd
        meta nfproto ipv6 iifname "$wan_router_link" ct state new drop
        meta nfproto ipv4 iifname "$wan_router_link" ct state new drop
RULES

if [ "$mode" = portset ]; then
    permissions=("allow 16384-16399 $lan_net 6711" "deny 0-65535 0.0.0.0/0 0-65535")
else
    permissions=("${lan_maps_any_port[@]}")
fi
# IGDv2, which opens pinholes. No ipv6_listening_ip: it would make the HTTP socket IPv6-only and
# the SSDP socket miss ff02::c.
write_miniupnpd_config yes "ext_ifname6=$wan_router_link" force_igd_desc_v1=no "${permissions[@]}"
start_miniupnpd || fail "miniupnpd did not start"

mkdir "$work/lan"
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
        ./sonorite) > "$work/lan.out" 2>&1 &
    lan_pid=$!
    wait_for 30 listens "$ns_lan" -t 6711 || fail "the program does not listen"
    window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --onlyvisible --pid "$lan_pid" --name '^ソノリテ$' 2>/dev/null \
            | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window"
}

stop_program() {
    kill -TERM "$lan_pid"
    wait_for 15 process_ended "$lan_pid" || fail "the program did not end"
    wait "$lan_pid" || fail "the program ended with an error"
    lan_pid=""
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
    if post_from_outside "$lan_host6" 6711 outsider "before the method" 3; then
        fail "the router let a post in before the IPv6 method was chosen"
    fi
    stop_program

    start_program "IPv6=1"
    # The pinhole is for the stable address, asked for from it, not from the temporary one.
    # nftables shows the address matched as 128 bits of hexadecimal.
    pinhole() { # address
        local hex
        hex=$(python3 -c \
            'import ipaddress, sys; print(ipaddress.ip_address(sys.argv[1]).packed.hex())' "$1")
        ip netns exec "$ns_router" nft list chain inet filter miniupnpd 2>/dev/null \
            | grep -q "dport 6711 .*0x$hex "
    }
    wait_for 30 pinhole "$lan_host6" || fail "no pinhole for $lan_host6"
    address=$(own_address)
    [ "$address" = "$lan_host6" ] || fail "own address is '$address', not $lan_host6"
    grep -q "^pinhole [0-9]* $lan_host6\$" "$work/lan/router-open.txt" || fail "the pinhole is not recorded"
    post_from_outside "$lan_host6" 6711 outsider "hello over IPv6" 10 \
        || fail "the post from outside did not arrive: $(cat "$work/post.err")"
    wait_for 10 arrived "hello over IPv6" || fail "the message from outside is not shown"
    type_line taro "own line over IPv6"
    wait_for 15 arrived "own line over IPv6" || fail "the own line did not come back"

    # The provider gives the line a new prefix (a router restart, a renumbering): the router
    # announces the new one and the old address goes. Within the method's next reading (every
    # 30 s) the program shows the new address, the router lets it in, and posts and own lines
    # use it.
    new_host6=2400:4050:bb:77::10
    new_router6=2400:4050:bb:77::1
    ip -n "$ns_router" -6 addr add "$new_router6/64" dev "$lan_router_link"
    ip -n "$ns_lan" -6 addr add "$new_host6/64" dev "$lan_host_link" mngtmpaddr
    ip -n "$ns_lan" -6 route replace default via "$new_router6"
    ip -n "$ns_lan" -6 addr del "$lan_host6/64" dev "$lan_host_link"
    shows_new_address() { [ "$(own_address)" = "$new_host6" ]; }
    wait_for 45 shows_new_address || fail "own address is '$(own_address)', not $new_host6"
    wait_for 30 pinhole "$new_host6" || fail "no pinhole for $new_host6"
    post_from_outside "$new_host6" 6711 outsider "hello at the new prefix" 10 \
        || fail "the post to the new address did not arrive: $(cat "$work/post.err")"
    wait_for 10 arrived "hello at the new prefix" || fail "the post to the new address is not shown"
    type_line taro "own line at the new prefix"
    wait_for 15 arrived "own line at the new prefix" || fail "the own line did not come back"
    stop_program
    # The old address's pinhole cannot be removed from an address that is gone: the router ends
    # it with its lease.
    if pinhole "$new_host6"; then
        fail "the pinhole outlived the program"
    fi
    [ ! -e "$work/lan/router-open.txt" ] || fail "the record outlived the removal"
    # Something listens again: only the closed window can stop the post now.
    listen_on_lan_host :: || fail "no listener"
    if post_from_outside "$new_host6" 6711 outsider "after the end" 3; then
        fail "a post still went through the router after the program ended"
    fi
else
    start_program "Router=1"
    mapped_port() {
        local ports
        ports=$(forwarded_ports)
        echo "${ports%%$'\n'*}"
    }
    port_mapped() { [ -n "$(forwarded_ports)" ]; }
    wait_for 40 port_mapped || fail "nothing was mapped"
    port=$(mapped_port)
    ((port >= 16384 && port <= 16399)) || fail "mapped port $port is outside the set"
    address=""
    for _ in $(seq 1 20); do
        address=$(own_address)
        [ "$address" = "$wan_router:$port" ] && break
        sleep 0.5
    done
    [ "$address" = "$wan_router:$port" ] || fail "own address is '$address', not $wan_router:$port"
    grep -q "^mapping UPnP $port $lan_host\$" "$work/lan/router-open.txt" \
        || fail "the mapping is not recorded"
    post_from_outside "$wan_router" "$port" outsider "hello through port $port" 10 \
        || fail "the post from outside did not arrive: $(cat "$work/post.err")"
    wait_for 10 arrived "hello through port $port" || fail "the message from outside is not shown"
    type_line taro "own line through the port set"
    wait_for 15 arrived "own line through the port set" || fail "the own line did not come back"
    stop_program
    [ -z "$(mapped_port)" ] || fail "the mapping outlived the program"
    [ ! -e "$work/lan/router-open.txt" ] || fail "the record outlived the removal"
fi

echo "reach test ($mode) passed in $(($(date +%s) - started)) s"
