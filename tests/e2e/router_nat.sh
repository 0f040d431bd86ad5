#!/usr/bin/env bash
# A small internet in network namespaces (router_namespaces.sh): a LAN host behind a home router
# that does NAT and runs miniupnpd, and a host outside. The program on the LAN host maps TCP 6711
# on the router; a message from outside to the router's outside address must arrive, and once the
# program has ended the mapping must be gone.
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
# Needs root; skipped with a reason elsewhere.
set -euo pipefail
mode=$1
read -r -a post <<<"$2"
[ "$3" = "--" ] || { echo "usage: $0 <upnp|natpmp> <post command> -- <LAN command...>"; exit 2; }
shift 3
lan_command=("$@")

# shellcheck source-path=SCRIPTDIR source=router_namespaces.sh
source "$(dirname "${BASH_SOURCE[0]}")/router_namespaces.sh"
require_router_tools
begin_router_test
started=$(date +%s)

make_router_namespaces
connect_router_namespaces
load_router_firewall drop <<RULES
        iifname "$lan_router_link" oifname "$wan_router_link" accept
        jump miniupnpd
RULES

upnp=yes
[ "$mode" = natpmp ] && upnp=no
write_miniupnpd_config "$upnp" "${lan_maps_any_port[@]}"
start_miniupnpd || fail "miniupnpd did not start"

mkdir "$work/lan"
(cd "$work/lan" && exec ip netns exec "$ns_lan" "${lan_command[@]}") > "$work/lan.out" 2>&1 &
lan_pid=$!

wait_for 30 grep -q '^EXTERNAL ' "$work/lan.out" || fail "the LAN program got no outside address"
external=$(sed -n 's/^EXTERNAL //p' "$work/lan.out" | tail -n 1)
[ "$external" = "$wan_router" ] || fail "own address is '$external', not the router's $wan_router"
wait_for 10 grep -q '^MSG self ' "$work/lan.out" || fail "the LAN program's own line did not arrive"
wait_for 5 forwards 6711 || fail "the router holds no forwarding of 6711"

timeout 20 ip netns exec "$ns_out" "${post[@]}" "$external" outsider "hello through the router" \
    || fail "the post from outside was not delivered"
wait_for 10 grep -q '^MSG outsider hello through the router$' "$work/lan.out" \
    || fail "the message from outside did not arrive"

kill -TERM "$lan_pid"
wait_for 15 process_ended "$lan_pid" || fail "the LAN program did not end"
wait "$lan_pid" || fail "the LAN program ended with an error"
lan_pid=""
if forwards 6711; then
    fail "the mapping outlived the program"
fi

# Something listens on the LAN host again: only a missing forwarding can refuse the post now.
listen_on_lan_host 0.0.0.0 || fail "no listener"
if timeout 20 ip netns exec "$ns_out" "${post[@]}" "$external" outsider "after the end" \
    2> "$work/refused"; then
    fail "a post still went through the router after the program ended"
fi
grep -q "10061" "$work/refused" || fail "the late post failed otherwise: $(cat "$work/refused")"

echo "--- LAN program"; cat "$work/lan.out"
echo "router test ($mode) passed in $(($(date +%s) - started)) s"
