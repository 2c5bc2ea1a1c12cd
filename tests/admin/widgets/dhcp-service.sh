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
# LAN computers: three macvlan cards.
dhcp_lan dp 10.201.0.1 3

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
