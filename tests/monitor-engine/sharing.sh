#!/usr/bin/env bash
# Connection sharing for real, in three network namespaces of the test's own joined by veth pairs:
# home (a computer of the home network), share (Spindrel's computer) and inet (an origin server on
# "the Internet", which has no route back to the home network). A monitor in the share namespace
# switches sharing on and off with 2012; curl from home reaches the origin only while sharing is on,
# and the origin sees the sharing computer's address; the traffic counters follow a download. Also:
# a restart with sharing on after the rules were flushed, an unknown adapter, and -uninstall.
set -uo pipefail
check="$1"
source "$(dirname "$0")/../script-helpers.sh"
failures=0
host="$BUILD_BIN/Spindrel"

if [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
    echo "SKIP: refusing to run in the machine's own network namespace" >&2
    exit 77
fi
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null || ! command -v nft >/dev/null; then
    echo "SKIP: needs root, ip and nft" >&2
    exit 77
fi
home="qbics-home-$$"
share="qbics-share-$$"
inet="qbics-inet-$$"
ip netns add "$home" 2>/dev/null || { echo "SKIP: network namespaces are not permitted here" >&2; exit 77; }
QUOBREL_ROOT="$(mktemp -d)"
HOME="$(mktemp -d)"
export QUOBREL_ROOT HOME
log="$QUOBREL_ROOT/spindrel.log"
engine=
origin=
cleanup() {
    [ -n "$engine" ] && kill -9 "$engine" 2>/dev/null
    [ -n "$origin" ] && kill "$origin" 2>/dev/null
    # Whatever still runs in the test's own namespaces ends with them.
    for ns in "$home" "$share" "$inet"; do
        ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$QUOBREL_ROOT" "$HOME"
}
trap cleanup EXIT

in_home() { ip netns exec "$home" "$@"; }
in_share() { ip netns exec "$share" "$@"; }
in_inet() { ip netns exec "$inet" "$@"; }

# 198.18.0.0/15 is set aside for tests like this one.
ip netns add "$share" && ip netns add "$inet" &&
    ip -n "$share" link add home0 type veth peer name lan0 netns "$home" &&
    ip -n "$share" link add inet0 type veth peer name wan0 netns "$inet" &&
    ip -n "$share" addr add 198.18.1.1/24 dev home0 && ip -n "$share" addr add 198.18.2.1/24 dev inet0 &&
    ip -n "$home" addr add 198.18.1.2/24 dev lan0 && ip -n "$inet" addr add 198.18.2.2/24 dev wan0 &&
    for ns in "$home" "$share" "$inet"; do ip -n "$ns" link set lo up || exit 1; done &&
    ip -n "$share" link set home0 up && ip -n "$share" link set inet0 up &&
    ip -n "$home" link set lan0 up && ip -n "$inet" link set wan0 up &&
    ip -n "$home" route add default via 198.18.1.1 &&
    ip -n "$share" route add default via 198.18.2.2 ||
    { echo "SKIP: the namespaces could not be joined" >&2; exit 77; }

mkdir -p "$QUOBREL_ROOT/www" && echo origin >"$QUOBREL_ROOT/www/index.html"
# Not through the functions: $! must be the server itself (ip netns exec runs it in its own place).
# The system's python: a version manager's shim takes seconds to start on a busy machine.
ip netns exec "$inet" /usr/bin/python3 -m http.server 8080 --bind 198.18.2.2 --directory "$QUOBREL_ROOT/www" \
    2>"$QUOBREL_ROOT/origin.log" >/dev/null &
origin=$!
engine_netns="$inet" wait_listening 8080 20 "$origin" || fail "the origin server did not start"

reaches_origin() { [ "$(in_home curl -s --connect-timeout 5 -m 10 http://198.18.2.2:8080/)" = origin ]; }
forwarding() { in_share cat /proc/sys/net/ipv4/ip_forward; }
# The tables of the share namespace, one name a line.
tables() {
    in_share nft -j list ruleset | /usr/bin/python3 -c 'import json,sys
for item in json.load(sys.stdin)["nftables"]:
    if "table" in item: print(item["table"]["family"], item["table"]["name"])'
}
start_engine() {
    ip netns exec "$share" "$host" 2>>"$log" &
    engine=$!
    engine_netns="$share" wait_listening 962 10 "$engine" || fail "Spindrel does not listen: $(cat "$log")"
}
stop_engine() {
    kill -TERM "$engine"
    wait "$engine"
    engine=
}
# share SETTING EXPECTED: 2012 with "on EXT INT" ("-" only reads), then what 1008 reads back.
share() {
    local got
    got="$(in_share "$check" share 127.0.0.1 962 "$1")"
    [ "$got" = "$2" ] || fail "sharing \"$1\": read back [$got], expected [$2]"
}

reaches_origin && fail "home reaches the origin before sharing is on"
[ "$(forwarding)" = 0 ] || fail "forwarding is on in a fresh namespace"
start_engine

share "1 inet0 home0" "1 1 inet0 home0"
reaches_origin || fail "home does not reach the origin with sharing on"
grep -q "^198.18.2.1 .*GET / " "$QUOBREL_ROOT/origin.log" ||
    fail "the origin did not see the sharing computer's address: $(cat "$QUOBREL_ROOT/origin.log")"
grep -q "^198.18.1.2 " "$QUOBREL_ROOT/origin.log" && fail "the origin saw the home computer's own address"
[ "$(tables)" = "ip quobrel_sharing" ] || fail "tables with sharing on: $(tables)"
[ "$(forwarding)" = 1 ] || fail "forwarding is off with sharing on"

# The traffic counters are the default route's interface's (inet0 here): a download shows in them,
# and they agree with the kernel's.
head -c 1000000 /dev/urandom >"$QUOBREL_ROOT/www/big"
rx_dev() { in_share sed -n 's/^ *inet0: *//p' /proc/net/dev | awk '{ print $1 }'; }
read -r before _ _ <<<"$(in_share "$check" perf 127.0.0.1 962)"
in_share curl -s -o /dev/null http://198.18.2.2:8080/big || fail "the download in the share namespace failed"
read -r after _ speed <<<"$(in_share "$check" perf 127.0.0.1 962)"
dev="$(rx_dev)"
[ $((after - before)) -ge 1000000 ] || fail "bytes received grew by $((after - before)) over a 1 MB download"
[ "$after" -le "$dev" ] && [ $((dev - after)) -lt 20000 ] || fail "sample $after, /proc/net/dev $dev"
[ "$speed" = 2147483647 ] || fail "veth's 10000 Mb/s not capped: $speed"

share "0 inet0 home0" "1 0 inet0 home0"
reaches_origin && fail "home still reaches the origin with sharing off"
[ "$(forwarding)" = 0 ] || fail "forwarding was not restored"
[ -z "$(tables)" ] || fail "tables with sharing off: $(tables)"

# An adapter that names no interface changes nothing.
share "1 nosuch home0" "1 0 inet0 home0"
[ -z "$(tables)" ] && [ "$(forwarding)" = 0 ] || fail "an unknown adapter changed the kernel's state"
grep -q "Internet sharing was not switched on: the Internet adapter \"nosuch\"" "$log" ||
    fail "the refusal is not logged"

# The rules do not outlive a restart; the engine loads them again.
share "1 inet0 home0" "1 1 inet0 home0"
stop_engine
[ "$(tables)" = "ip quobrel_sharing" ] || fail "stopping changed sharing: $(tables)"
in_share nft flush ruleset
reaches_origin && fail "home reaches the origin after the flush"
start_engine
share "-" "1 1 inet0 home0"
reaches_origin || fail "sharing is not back after a restart"
stop_engine

# The host's removal switch turns it off (a stand-in systemctl knows no unit).
mkdir -p "$QUOBREL_ROOT/fake" && printf '#!/bin/sh\nexit 1\n' >"$QUOBREL_ROOT/fake/systemctl"
chmod +x "$QUOBREL_ROOT/fake/systemctl"
in_share env PATH="$QUOBREL_ROOT/fake:$PATH" "$host" -uninstall >/dev/null 2>&1 || fail "-uninstall failed"
[ -z "$(tables)" ] || fail "tables after -uninstall: $(tables)"
[ "$(forwarding)" = 0 ] || fail "forwarding after -uninstall"
reaches_origin && fail "home reaches the origin after -uninstall"

[ "$failures" -eq 0 ] || { echo "--- Spindrel's output:"; cat "$log"; exit 1; }
echo "sharing: all checks passed"
