#!/usr/bin/env bash
# The DHCP pages against a real engine: the engine in one network namespace with a DHCP service on
# its LAN card, LAN computers (macvlan cards) in another, joined by a veth pair; DHCPServiceTest runs
# in the engine's namespace, edits the service through the pages and asks busybox udhcpc on the
# cards what each change hands out. Needs root for the namespaces; exits 77 (skipped) without them.
set -uo pipefail
source "$(dirname "$0")/../../script-helpers.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v busybox >/dev/null; then
    echo "SKIP: needs root and busybox (udhcpc)"
    exit 77
fi
use_scratch
check_name="DHCP pages" check_log="$work/engine.log"
srv="qbdps$$" cli="qbdpc$$"
remove_lan() {
    [ -n "${engine_pid:-}" ] && kill "$engine_pid" 2>/dev/null && wait "$engine_pid" 2>/dev/null
    ip netns pids "$cli" 2>/dev/null | xargs -r kill 2>/dev/null
    ip netns del "$cli" 2>/dev/null
    ip netns del "$srv" 2>/dev/null
    end_scratch
}
trap remove_lan EXIT
if ! ip netns add "$srv" 2>/dev/null || ! ip netns add "$cli" 2>/dev/null; then
    echo "SKIP: network namespaces are not permitted here"
    exit 77
fi
in_srv() { ip netns exec "$srv" "$@"; }
in_cli() { ip netns exec "$cli" "$@"; }
in_srv ip link add lan type veth peer name lan netns "$cli"
in_srv ip addr add 10.201.0.1/24 dev lan
in_srv ip link set lan up
in_srv ip link set lo up
in_cli ip link set lan up
in_cli ip link set lo up
for n in 1 2 3; do
    in_cli ip link add "pc$n" link lan address "02:aa:bb:cc:dd:0$n" type macvlan mode bridge
    in_cli ip link set "pc$n" up
done

root="$work/root"
mkdir -p "$work/program"
config_port=$(free_port)
# A service with a scope of its own, which the test replaces through the pages.
engine_netns=$srv start_engine_with "$root" "$check_log" "$config_port" dhcp 10.201.0.1:10.201.0.200:10.201.0.210:1 || {
    fail "the engine's state could not be written"
    finish
}
for _ in $(seq 100); do
    grep -q "Listening on port $config_port" "$check_log" && break
    sleep 0.1
done
grep -q "Listening on port $config_port" "$check_log" || {
    fail "the engine did not start"
    finish
}

cat >"$work/udhcpc.sh" <<'SH'
#!/bin/sh
[ "$1" = bound ] && echo "ip=$ip router=$router domain=$domain" >"$OUT"
exit 0
SH
chmod +x "$work/udhcpc.sh"
cd "$work" || finish
in_srv env QUOBREL_ROOT="$work/program" QT_QPA_PLATFORM=offscreen DHCP_ENGINE_PORT="$config_port" \
    DHCP_CLIENT_NETNS="$cli" DHCP_WORK="$work" "$BUILD_BIN/admin_widgets_DHCPServiceTest" ||
    fail "the DHCP pages against the engine (engine log: $(tail -20 "$check_log"))"
finish
