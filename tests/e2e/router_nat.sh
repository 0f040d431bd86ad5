#!/usr/bin/env bash
# A small internet in network namespaces: a LAN host behind a home router that does NAT
# (nftables masquerade) and runs miniupnpd, and a host outside. The program on the LAN host
# maps TCP 6711 on the router; a message from outside to the router's outside address must
# arrive, and once the program has ended the mapping must be gone.
#
#   router_nat.sh <upnp|natpmp> <post command> -- <LAN command...>
#
# upnp: the router offers UPnP IGD and NAT-PMP; natpmp: only NAT-PMP.
# The LAN command runs on the LAN host in a folder of its own and writes, on standard output,
#   EXTERNAL <address>    once it has the router's outside address as its own address
#   MSG <from> <text>     for every message it receives
# It must send one line to itself (arriving as "MSG self ..."), and remove its mapping and end
# within 15 s of SIGTERM. The post command is run on the outside host as
#   <post command> <host> <from> <text>
# and ends with 0 only when the message was delivered.
#
# Needs root; skipped with a reason elsewhere. The outside link uses an ordinary-looking
# address because miniupnpd refuses private and reserved ones; it exists only between these
# namespaces, none of which has a route to any real network.
set -euo pipefail
mode=$1
post=$2
[ "$3" = "--" ] || { echo "usage: $0 <upnp|natpmp> <post command> -- <LAN command...>"; exit 2; }
shift 3
lan_command=("$@")

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
command -v ip >/dev/null || skip "iproute2 is not installed"
command -v nft >/dev/null || skip "nftables is not installed"
[ -x /usr/sbin/miniupnpd ] || skip "miniupnpd-nftables is not installed"

tag=$$
ns_lan="sonorite-lan-$tag"
ns_router="sonorite-router-$tag"
ns_out="sonorite-out-$tag"
lan_host=192.168.77.10
lan_router=192.168.77.1
wan_router=61.211.40.1
wan_out=61.211.40.2
work=$(mktemp -d)
started=$(date +%s)

cleanup() {
    set +e
    [ -n "${lan_pid:-}" ] && kill "$lan_pid" 2>/dev/null
    [ -n "${listener_pid:-}" ] && kill "$listener_pid" 2>/dev/null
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
[ "$mode" = natpmp ] && upnp=no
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
(cd "$work/lan" && exec ip netns exec "$ns_lan" "${lan_command[@]}") > "$work/lan.out" 2>&1 &
lan_pid=$!

wait_for 30 grep -q '^EXTERNAL ' "$work/lan.out" || fail "the LAN program got no outside address"
external=$(sed -n 's/^EXTERNAL //p' "$work/lan.out" | tail -n 1)
[ "$external" = "$wan_router" ] || fail "own address is '$external', not the router's $wan_router"
wait_for 10 grep -q '^MSG self ' "$work/lan.out" || fail "the LAN program's own line did not arrive"
forwarded() {
    ip netns exec "$ns_router" nft list chain inet filter prerouting_miniupnpd | grep -q 'dport 6711'
}
wait_for 5 forwarded || fail "the router holds no forwarding of 6711"

timeout 20 ip netns exec "$ns_out" $post "$external" outsider "hello through the router" \
    || fail "the post from outside was not delivered"
wait_for 10 grep -q '^MSG outsider hello through the router$' "$work/lan.out" \
    || fail "the message from outside did not arrive"

kill -TERM "$lan_pid"
wait_for 15 sh -c "! kill -0 $lan_pid 2>/dev/null" || fail "the LAN program did not end"
wait "$lan_pid" || fail "the LAN program ended with an error"
lan_pid=
if forwarded; then
    fail "the mapping outlived the program"
fi

# Something listens on the LAN host again: only a missing forwarding can refuse the post now.
ip netns exec "$ns_lan" python3 -c '
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 6711)); s.listen(8); time.sleep(60)' &
listener_pid=$!
wait_for 10 sh -c "ip netns exec $ns_lan ss -ltn | grep -q ':6711 '" || fail "no listener"
if timeout 20 ip netns exec "$ns_out" $post "$external" outsider "after the end" 2> "$work/refused"; then
    fail "a post still went through the router after the program ended"
fi
grep -q "10061" "$work/refused" || fail "the late post failed otherwise: $(cat "$work/refused")"

echo "--- LAN program"; cat "$work/lan.out"
echo "router test ($mode) passed in $(($(date +%s) - started)) s"
