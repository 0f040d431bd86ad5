# shellcheck shell=bash disable=SC2034 # what is set here is used by the tests that source it
# What the end-to-end tests that make network namespaces share: sourced by them, never run on its
# own. Namespaces and links are named with the test's process id ($tag), so that tests can run
# side by side. Where this machine cannot make them the test ends as skipped (exit 77) with the
# reason; the first namespace and the first veth pair tell, and a later failure is a failure.

# shellcheck source-path=SCRIPTDIR source=../support/helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"

tag=$$
made_namespaces=()
veth_pair_made=""

require_root_and_iproute2() {
    [ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
    command -v ip >/dev/null || skip "iproute2 is not installed"
}

# Whether something in the namespace listens on the port (-t for TCP, -u for UDP).
listens() { # namespace -t|-u port
    [ -n "$(ip netns exec "$1" ss -Hl "$2" -n "sport = :$3" 2>/dev/null)" ]
}

# Makes the network namespaces named, with their loopback up.
add_namespaces() { # name...
    ip netns add "$1" 2>/dev/null || skip "cannot make network namespaces here"
    made_namespaces+=("$1")
    local ns
    for ns in "${@:2}"; do
        ip netns add "$ns"
        made_namespaces+=("$ns")
    done
    for ns in "$@"; do
        ip -n "$ns" link set lo up
    done
}

# Joins two namespaces with a veth pair, made in them (nothing is left behind in this one).
add_veth_pair() { # namespace link peer-namespace peer-link
    local add=(ip link add "$2" netns "$1" type veth peer name "$4" netns "$3")
    if [ -n "$veth_pair_made" ]; then
        "${add[@]}"
    else
        "${add[@]}" 2>/dev/null || skip "cannot make veth pairs here"
        veth_pair_made=yes
    fi
}

# Gives a namespace the hosts file Debian's installer writes: the host name maps to 127.0.1.1,
# which no peer can reach (ip netns exec mounts /etc/netns/NAME over /etc).
write_debian_hosts() { # namespace
    mkdir -p "/etc/netns/$1"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$(hostname)" >"/etc/netns/$1/hosts"
}

# Deletes the namespaces made, with their links and their files under /etc/netns.
remove_namespaces() {
    local ns
    for ns in "${made_namespaces[@]}"; do
        ip netns del "$ns" 2>/dev/null || true
        rm -rf "/etc/netns/$ns"
    done
    made_namespaces=()
}
