# shellcheck shell=bash disable=SC2034 # what is set here is used by the tests that source it
# A small internet in network namespaces for the end-to-end tests: a LAN host behind a home
# router that does NAT (nftables) and runs miniupnpd, and a host outside. Sourced, never run on
# its own. The test calls begin_router_test first, and keeps the id of the program it runs on the
# LAN host in $lan_pid, cleared once the program has ended.
#
# The outside link uses ordinary-looking addresses because miniupnpd refuses private and reserved
# ones; they exist only between these namespaces, none of which has a route to any real network.

# shellcheck source-path=SCRIPTDIR source=namespaces.sh
source "$(dirname "${BASH_SOURCE[0]}")/namespaces.sh"

ns_lan="sonorite-lan-$tag"
ns_router="sonorite-router-$tag"
ns_out="sonorite-out-$tag"
lan_host_link="lan-h$tag"
lan_router_link="lan-r$tag"
wan_router_link="wan-r$tag"
wan_out_link="wan-o$tag"
lan_net=192.168.77.0/24
lan_host=192.168.77.10
lan_router=192.168.77.1
wan_router=61.211.40.1
wan_out=61.211.40.2
lan_pid=""
upnpd_pid=""
listener_pid=""

# The usual permission rules for miniupnpd: the LAN may map any unprivileged port to the same
# range, nobody else anything.
lan_maps_any_port=("allow 1024-65535 $lan_net 1024-65535" "deny 0-65535 0.0.0.0/0 0-65535")

# Makes the test's folder $work and sets the trap that ends every process of the test and removes
# all it made.
begin_router_test() {
    work=$(mktemp -d)
    trap end_router_test EXIT
}

end_router_test() {
    set +e
    end_processes "$lan_pid" "$listener_pid" "$upnpd_pid"
    remove_namespaces
    rm -rf "$work"
}

# Ends the test as failed, with what the LAN program wrote ($work/lan.out) and what the router
# holds.
fail() {
    set +e
    echo "FAIL: $*"
    echo "--- LAN program"; cat "$work/lan.out" 2>/dev/null
    if [ -e "$work/lan/router-open.txt" ]; then
        echo "--- LAN program's record of what it opened"; cat "$work/lan/router-open.txt"
    fi
    echo "--- miniupnpd"; tail -n 40 "$work/miniupnpd.log" 2>/dev/null
    echo "--- router rules"; ip netns exec "$ns_router" nft list ruleset 2>/dev/null
    echo "--- LAN addresses"; ip -n "$ns_lan" addr 2>/dev/null
    exit 1
}

# Skips unless this runs as root with iproute2, nftables and miniupnpd.
require_router_tools() {
    require_root_and_iproute2
    require_tools unshare
    command -v nft >/dev/null || skip "nftables is not installed"
    [ -x /usr/sbin/miniupnpd ] || skip "miniupnpd-nftables is not installed"
}

# Makes the three namespaces and links them: LAN host - router - outside host. The LAN host's
# name resolves to loopback only, as on a default Debian machine.
make_router_namespaces() {
    add_namespaces "$ns_lan" "$ns_router" "$ns_out"
    add_veth_pair "$ns_lan" "$lan_host_link" "$ns_router" "$lan_router_link"
    add_veth_pair "$ns_router" "$wan_router_link" "$ns_out" "$wan_out_link"
    write_debian_hosts "$ns_lan"
}

# Gives the three their IPv4 addresses, brings the links up and has the router forward.
connect_router_namespaces() {
    ip -n "$ns_lan" addr add "$lan_host/24" dev "$lan_host_link"
    ip -n "$ns_lan" link set "$lan_host_link" up
    ip -n "$ns_lan" route add default via "$lan_router"
    ip -n "$ns_router" addr add "$lan_router/24" dev "$lan_router_link"
    ip -n "$ns_router" addr add "$wan_router/24" dev "$wan_router_link"
    ip -n "$ns_router" link set "$lan_router_link" up
    ip -n "$ns_router" link set "$wan_router_link" up
    ip -n "$ns_out" addr add "$wan_out/24" dev "$wan_out_link"
    ip -n "$ns_out" link set "$wan_out_link" up
    ip netns exec "$ns_router" sysctl -qw net.ipv4.ip_forward=1
}

# Loads the router's firewall: NAT for IPv4 leaving by the outside link, and the empty chains
# miniupnpd fills in (the package's own init script is not usable as shipped). $1 is the forward
# chain's policy; standard input holds its rules after the one for established connections.
load_router_firewall() { # policy
    local forward
    forward=$(cat)
    ip netns exec "$ns_router" nft -f - <<NFT || skip "nftables NAT is not available in this kernel"
table inet filter {
    chain forward {
        type filter hook forward priority 0; policy $1;
        ct state established,related accept
$forward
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
        meta nfproto ipv4 oifname "$wan_router_link" masquerade
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
}
NFT
}

# Writes miniupnpd's configuration: NAT-PMP always, UPnP IGD when $1 is yes, then the lines
# after it: options of the test's own and the permission rules (the first that matches decides).
write_miniupnpd_config() { # yes|no line...
    local upnp=$1
    shift
    cat >"$work/miniupnpd.conf" <<CONF
ext_ifname=$wan_router_link
listening_ip=$lan_router_link
http_port=0
enable_upnp=$upnp
enable_natpmp=yes
secure_mode=yes
system_uptime=yes
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
CONF
    printf '%s\n' "$@" >>"$work/miniupnpd.conf"
}

# Starts miniupnpd on the router and waits up to 10 s for it to take NAT-PMP's port. Without a
# syslog daemon it writes every line to /dev/console as well; a mount namespace of its own sends
# that to /dev/null.
start_miniupnpd() {
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare -m sh -c 'mount --bind /dev/null /dev/console 2>/dev/null
        exec ip netns exec "$0" /usr/sbin/miniupnpd -f "$1" -d -P "$2"' \
        "$ns_router" "$work/miniupnpd.conf" "$work/miniupnpd.pid" >"$work/miniupnpd.log" 2>&1 &
    upnpd_pid=$!
    wait_for 10 listens "$ns_router" -u 5351
}

# The outside ports the router forwards now, one a line.
forwarded_ports() {
    { ip netns exec "$ns_router" nft list chain inet filter prerouting_miniupnpd 2>/dev/null ||
        true; } | sed -n 's/.* dport \([0-9]*\) .*/\1/p'
}

forwards() { # port
    grep -qx "$1" <<<"$(forwarded_ports)"
}

# Listens on the LAN host's TCP 6711 (at address $1, for a minute) where the program listened,
# so that only the router can turn a post away; waits up to 10 s for it.
listen_on_lan_host() { # address
    ip netns exec "$ns_lan" python3 -c '
import socket, sys, time
address = sys.argv[1]
s = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((address, 6711)); s.listen(8); time.sleep(60)' "$1" &
    listener_pid=$!
    wait_for 10 listens "$ns_lan" -t 6711
}
