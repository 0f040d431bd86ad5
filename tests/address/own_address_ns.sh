#!/usr/bin/env bash
# The own-address methods on real interfaces inside a network namespace: a VPN-style tun
# interface (point-to-point) beside an Ethernet-like veth, and a host name that resolves to
# 127.0.1.1 as on a default Debian machine. Needs root; skipped with a reason elsewhere.
set -euo pipefail
probe=$1

failures=0
# A skip part-way through must not hide a failure found before it.
skip() {
    echo "SKIP: $*"
    [ "$failures" -eq 0 ] || exit 1
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
command -v ip >/dev/null || skip "iproute2 is not installed"

ns="sonorite-addr-$$"
cleanup() {
    set +e
    ip netns del "$ns" 2>/dev/null
    rm -rf "/etc/netns/$ns"
}
trap cleanup EXIT

ip netns add "$ns" 2>/dev/null || skip "cannot make network namespaces here"
in_ns() { ip netns exec "$ns" "$@"; }
in_ns ip link set lo up
in_ns ip link add lan0 type veth peer name lan1 2>/dev/null || skip "cannot make veth pairs here"
in_ns ip addr add 10.232.1.2/24 dev lan0
in_ns ip link set lan0 up
in_ns ip link set lan1 up
in_ns ip route add default via 10.232.1.1 dev lan0

# The host name resolves only to Debian's loopback entry.
mkdir -p "/etc/netns/$ns"
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" > "/etc/netns/$ns/hosts"

expect() { # <what> <line>
    local got
    got=$(timeout 20 ip netns exec "$ns" "$probe" | grep "^${2%%=*}=" || true)
    if [ "$got" = "$2" ]; then
        echo "ok: $1 ($got)"
    else
        echo "FAIL: $1: expected '$2', got '$got'"
        failures=$((failures + 1))
    fi
}

expect "no tunnel: no dial-up address" "dialup="
expect "loopback host name: the default route's interface" "lan=10.232.1.2"

# The IPv6 method: the address on the default route's interface, also when that route has
# several next hops (and names their interfaces only there).
if in_ns ip -6 addr add 2001:db8:c::5/64 dev lan0 nodad 2>/dev/null; then
    in_ns ip link add lan2 type veth peer name lan3
    in_ns ip link set lan2 up
    in_ns ip link set lan3 up
    in_ns ip -6 addr add 2001:db8:d::5/64 dev lan2 nodad
    expect "IPv6 without a default route: no address" "ipv6="
    in_ns ip -6 route add default via 2001:db8:d::1 dev lan2
    expect "IPv6, one next hop: its interface's address" "ipv6=2001:db8:d::5"
    in_ns ip -6 route replace default nexthop via 2001:db8:c::1 dev lan0 \
        nexthop via 2001:db8:d::1 dev lan2
    got=$(in_ns ip -6 route show default)
    case "$got" in
    *nexthop*) expect "IPv6 over two next hops: an address of theirs" "ipv6=2001:db8:c::5" ;;
    *) echo "note: this kernel keeps no multipath IPv6 default route ($got)" ;;
    esac
    in_ns ip -6 route del default
else
    echo "note: no IPv6 in this namespace; the IPv6 method is not tried"
fi

[ -c /dev/net/tun ] || skip "no /dev/net/tun for a tunnel interface"
in_ns ip tuntap add dev tun0 mode tun 2>/dev/null || skip "cannot make tun interfaces here"
in_ns ip addr add 10.9.0.2 peer 10.9.0.1 dev tun0
in_ns ip link set tun0 up
expect "one VPN tunnel: its address" "dialup=10.9.0.2"
expect "tunnel beside the LAN: the LAN keeps the default route" "lan=10.232.1.2"

in_ns ip route replace default dev tun0
expect "all traffic through the tunnel: its address" "lan=10.9.0.2"
in_ns ip route del default
expect "no default route: the first broadcast-capable interface" "lan=10.232.1.2"

in_ns ip tuntap add dev tun1 mode tun
in_ns ip addr add 10.9.1.2 peer 10.9.1.1 dev tun1
in_ns ip link set tun1 up
expect "two tunnels: no dial-up address" "dialup="

if in_ns ip link add wg0 type wireguard 2>/dev/null; then
    in_ns ip link del tun1
    in_ns ip link del tun0
    in_ns ip addr add 10.9.2.2 peer 10.9.2.1 dev wg0
    in_ns ip link set wg0 up
    expect "one WireGuard tunnel: its address" "dialup=10.9.2.2"
else
    echo "note: no WireGuard in this kernel; the tun tunnel stands for it"
fi

[ "$failures" -eq 0 ] || exit 1
echo "own-address namespace test passed"
