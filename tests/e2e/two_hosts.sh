#!/usr/bin/env bash
# Two hosts on one machine: network namespaces joined by a veth pair, addresses in a private
# range that exists only inside them. One participant per host, each with its own program
# folder; afterwards both saved logs must hold the same lines.
set -euo pipefail
driver=$1

# shellcheck source-path=SCRIPTDIR source=namespaces.sh
source "$(dirname "${BASH_SOURCE[0]}")/namespaces.sh"
require_root_and_iproute2

ns_a="sonorite-a-$tag"
ns_b="sonorite-b-$tag"
addr_a=10.231.77.1
addr_b=10.231.77.2
work=$(mktemp -d)

pid_a=""
pid_b=""
cleanup() {
    set +e
    end_processes "$pid_a" "$pid_b"
    remove_namespaces
    rm -rf "$work"
}
trap cleanup EXIT

add_namespaces "$ns_a" "$ns_b"
add_veth_pair "$ns_a" "veth-a$tag" "$ns_b" "veth-b$tag"
ip -n "$ns_a" addr add "$addr_a/24" dev "veth-a$tag"
ip -n "$ns_b" addr add "$addr_b/24" dev "veth-b$tag"
ip -n "$ns_a" link set "veth-a$tag" up
ip -n "$ns_b" link set "veth-b$tag" up

# Each host's name maps to 127.0.1.1, which no peer can reach: each copy must find its veth
# address another way.
write_debian_hosts "$ns_a"
write_debian_hosts "$ns_b"

mkdir -p "$work/a" "$work/b"
cat > "$work/a.script" <<SCRIPT
own-address $addr_a
name Alice
register Bob $addr_b
wait-log [Bob] ready
say hello from Alice
1d6
2d6
narrate the night falls
limited a secret for Bob
wait-log [Bob] got it
save
logout
SCRIPT
cat > "$work/b.script" <<SCRIPT
own-address $addr_b
name Bob
register Alice $addr_a
say ready
wait-log <限定メッセージ>
say got it
wait-log ログアウト>>Alice
save
quit
SCRIPT

export XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen
ip netns exec "$ns_a" "$driver" "$work/a" "$work/a.script" > "$work/a.out" 2>&1 &
pid_a=$!
a_ready() { listens "$ns_a" -t 6711 || process_ended "$pid_a"; }
wait_for 10 a_ready || true
ip netns exec "$ns_b" "$driver" "$work/b" "$work/b.script" > "$work/b.out" 2>&1 &
pid_b=$!

# Both scripts end within 4 minutes, or the participants are ended (by the trap) and it fails.
both_ended() { process_ended "$pid_a" && process_ended "$pid_b"; }
status=124
if wait_for 240 both_ended; then
    status=0
    wait "$pid_a" || status=$?
    pid_a=""
    wait "$pid_b" || status=$?
    pid_b=""
fi
if [ "$status" -ne 0 ]; then
    echo "--- host A"; cat "$work/a.out"
    echo "--- host B"; cat "$work/b.out"
    echo "FAIL: a participant did not finish its script"
    exit 1
fi

timeout 30 python3 - "$work/a" "$work/b" "$addr_a" "$addr_b" <<'PY'
import glob, re, sys

# Raised, not asserted: the checks must hold under python3 -O as well.
def check(condition, what):
    if not condition:
        raise SystemExit("FAIL: %s" % (what,))

def lines(folder):
    files = glob.glob(folder + "/*.TXT")
    check(len(files) == 1, ("one saved log", files))
    data = open(files[0], "rb").read()
    check(b"\n" not in data.replace(b"\r\n", b""), "lines must end with CR LF")
    return data.decode("cp932").split("\r\n")
a, b = lines(sys.argv[1]), lines(sys.argv[2])
logout = ["\u3000", "ログアウト>>Alice", "\u3000"]
check(b[-3:] == logout, b[-3:])
check(a == b[:-3], "\n".join(["A:"] + a + ["B:"] + b))
dice = [l for l in a if l.startswith("<サイコロ>")]
check(len(dice) == 2, dice)
check(re.fullmatch(r"<サイコロ>[1-6]（Alice）", dice[0]), dice)
m = re.fullmatch(r"<サイコロ>([1-6])と([1-6])、合計(\d+)（Alice）", dice[1])
check(m and int(m[1]) + int(m[2]) == int(m[3]), dice)
for expected in ["[Bob] ready", "[Alice] hello from Alice", "\u3000the night falls",
                 "<限定メッセージ>", "\u3000a secret for Bob（Alice）", "[Bob] got it"]:
    check(expected in a, expected)
print("two hosts: %d lines on each side, dice %s" % (len(a), dice))
PY
echo "two-host test passed"
