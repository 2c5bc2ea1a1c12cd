#!/usr/bin/env bash
# The DHCP server side by side with kea-dhcp4 and dnsmasq (its echo test before offering, as the
# engine's, left on), each in a network namespace of this run with perfdhcp in another, acting as a
# relay there: completed four-way exchanges (leases) per second over SECONDS_RUN at RATE new clients
# a second, and the ratios. kea-dhcp4 tests no address with an echo before offering it. Needs root.
# DNSMASQ_EXTRA adds dnsmasq options (--no-ping: its rate without the echo test).
# Usage: bench/dhcp.sh [BUILD_DIR]     (scripts/install-deps bench installs the peers)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
build="${1:-build}"
bin="$build/bin"
[ -x "$bin/Brackenfold" ] && [ -x "$bin/engine_WriteServices" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
for p in dnsmasq kea-dhcp4 perfdhcp; do command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }; done
[ "$(id -u)" -eq 0 ] || { echo "needs root for the namespaces" >&2; exit 1; }

SECONDS_RUN=${SECONDS_RUN:-20} RATE=${RATE:-100}
BUILD_BIN=$(realpath "$bin")
source tests/script-helpers.sh
use_scratch
srv="qbdbs$$" cli="qbdbc$$"
remove_lan() {
    ip netns del "$cli" 2>/dev/null
    ip netns del "$srv" 2>/dev/null
    end_scratch
}
trap remove_lan EXIT
ip netns add "$srv" && ip netns add "$cli" || exit 1
in_srv() { ip netns exec "$srv" "$@"; }
in_cli() { ip netns exec "$cli" "$@"; }
in_srv ip link add lan type veth peer name lan netns "$cli"
in_srv ip addr add 10.78.0.1/16 dev lan
in_cli ip addr add 10.78.0.2/16 dev lan
for ns in "$srv" "$cli"; do
    ip netns exec "$ns" ip link set lan up
    ip netns exec "$ns" ip link set lo up
done

# perfdhcp's messages are 262 bytes; the engine drops anything under BOOTP's 300, as servers of its
# kind do. A private option (224) of 40 bytes brings every server the same longer messages.
pad=$(printf '00%.0s' $(seq 40))

# measure NAME: "leases-per-second offers acks" of perfdhcp against the server running now.
measure() {
    for _ in $(seq 100); do in_srv ss -lunH "sport = :67" | grep -q . && break; sleep 0.05; done
    sleep 0.5
    in_cli perfdhcp -4 -l 10.78.0.2 -r "$RATE" -R 1000000 -p "$SECONDS_RUN" -d 5 -o "224,$pad" 10.78.0.1 >"$work/$1.out" 2>&1
    awk -v seconds="$SECONDS_RUN" '
        /Statistics for: DISCOVER-OFFER/ { block = "do" }
        /Statistics for: REQUEST-ACK/ { block = "ra" }
        /received packets:/ { got[block] = $3 }
        END { printf "%.1f %d %d\n", got["ra"] / seconds, got["do"], got["ra"] }' "$work/$1.out"
}
stop() {
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

engine_netns=$srv start_engine_with "$work/root" "$work/engine.log" "" dhcp 10.78.0.1:10.78.0.10:10.78.254.250:60
engine=$(measure engine)
stop "$engine_pid"

# ip netns exec becomes the server, so that $! is the server's own process.
ip netns exec "$srv" dnsmasq -k --conf-file=/dev/null --no-hosts --port=0 --pid-file= --interface=lan --bind-interfaces \
    --dhcp-range=10.78.0.10,10.78.254.250,255.255.0.0,1h --dhcp-lease-max=1000000 \
    --dhcp-leasefile="$work/dnsmasq.leases" --log-facility=/dev/null ${DNSMASQ_EXTRA:-} &
dnsmasq_pid=$!
dnsmasq=$(measure dnsmasq)

stop "$dnsmasq_pid"

cat >"$work/kea.json" <<JSON
{ "Dhcp4": {
    "interfaces-config": { "interfaces": [ "lan" ], "dhcp-socket-type": "udp" },
    "lease-database": { "type": "memfile", "persist": false },
    "valid-lifetime": 3600,
    "subnet4": [ { "subnet": "10.78.0.0/16", "pools": [ { "pool": "10.78.0.10 - 10.78.254.250" } ] } ],
    "loggers": [ { "name": "kea-dhcp4", "output_options": [ { "output": "$work/kea.log" } ], "severity": "WARN" } ]
} }
JSON
ip netns exec "$srv" env KEA_PIDFILE_DIR="$work" KEA_LOCKFILE_DIR="$work" kea-dhcp4 -c "$work/kea.json" >"$work/kea.out" 2>&1 &
kea_pid=$!
kea=$(measure kea)
stop "$kea_pid"

echo "DHCP leases per second at $RATE new clients a second for $SECONDS_RUN s (offers and acks received):"
printf '  %-9s %s\n' engine "$engine" dnsmasq "$dnsmasq" kea-dhcp4 "$kea"
ratio() { awk -v a="${1%% *}" -v b="${2%% *}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a (none)" }'; }
echo "  engine/dnsmasq $(ratio "$engine" "$dnsmasq"), engine/kea-dhcp4 $(ratio "$engine" "$kea") (kea-dhcp4 makes no echo test)"
