#!/usr/bin/env bash
# A monitor on another computer: Spindrel runs in a network namespace of its own, the monitor in a
# second one, joined by a veth pair with addresses of their own; the machine's own network is not
# touched. A peer outside the range list is closed without a word; once its range is added it is
# admitted, and then held to the Allow switches (loopback is not), and it cannot stop the engine.
set -uo pipefail
check="$1"
source "$(dirname "$0")/../script-helpers.sh"
host="$BUILD_BIN/Spindrel"
bfreg="$BUILD_BIN/bfreg"

if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
    echo "SKIP: network namespaces need root and the ip command" >&2
    exit 77
fi
server="qbmon-srv-$$"
client="qbmon-cli-$$"
if ! ip netns add "$server" 2>/dev/null; then
    echo "SKIP: network namespaces are not permitted here" >&2
    exit 77
fi
QUOBREL_ROOT="$(mktemp -d)"
HOME="$(mktemp -d)"
export QUOBREL_ROOT HOME
log="$QUOBREL_ROOT/spindrel.log"
setup='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup'
engine=
cleanup() {
    [ -n "$engine" ] && kill -9 "$engine" 2>/dev/null
    ip netns del "$server" 2>/dev/null
    ip netns del "$client" 2>/dev/null
    rm -rf "$QUOBREL_ROOT" "$HOME"
}
trap cleanup EXIT


# 198.18.0.0/15 is no private range: the default list does not admit it.
ip netns add "$client" &&
    ip -n "$server" link add veth-srv type veth peer name veth-cli netns "$client" &&
    ip -n "$server" addr add 198.18.0.1/24 dev veth-srv &&
    ip -n "$client" addr add 198.18.0.2/24 dev veth-cli &&
    ip -n "$server" link set lo up && ip -n "$server" link set veth-srv up &&
    ip -n "$client" link set lo up && ip -n "$client" link set veth-cli up ||
    { echo "SKIP: the namespaces could not be joined" >&2; exit 77; }

port=962  # the namespace's ports are its own: the default port is free there
in_server() { ip netns exec "$server" "$@"; }
in_client() { ip netns exec "$client" "$@"; }

# Not through the function: $! must be Spindrel itself (ip netns exec runs it in its own place).
# Without nft on its path: no sharing control.
ip netns exec "$server" env PATH=/usr/bin:/bin "$host" 2>"$log" &
engine=$!
for _ in $(seq 100); do
    in_server ss -ltnH "sport = :$port" | grep -q . && break
    sleep 0.05
done
in_server ss -ltnH "sport = :$port" | grep -q . || fail "Spindrel does not listen on $port: $(cat "$log")"

in_client "$check" refused 198.18.0.1 "$port" || fail "a peer outside the list was admitted"
in_server "$check" admit 127.0.0.1 "$port" 198.18.0.2 || fail "admitting the peer's range"

for name in AllowRemoteConfig AllowConfigDialer AllowConfigICS AllowLanTest AllowAdvanced AllowRemoteDisconnect; do
    "$bfreg" set "$setup" "$name" 0 || fail "bfreg $name"
done
in_client "$check" remote 198.18.0.1 "$port" 0 || fail "remote monitor with every switch off"
"$bfreg" set "$setup" AllowLanTest 1
in_client "$check" remote 198.18.0.1 "$port" 1 || fail "remote monitor with the LAN test allowed"
# Loopback is trusted whatever the switches say.
in_server "$check" admit 127.0.0.1 "$port" 198.18.0.3 || fail "loopback held to the switches"
kill -0 "$engine" 2>/dev/null || fail "the engine stopped"

kill -TERM "$engine"
for _ in $(seq 40); do kill -0 "$engine" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$engine" 2>/dev/null; then fail "SIGTERM did not stop Spindrel"; else wait "$engine"; engine=; fi

[ "$failures" -eq 0 ] || { echo "--- Spindrel's output:"; cat "$log"; exit 1; }
echo "remote monitor: all checks passed"
