#!/usr/bin/env bash
# Reports and scheduled tasks end to end: curl through the engine's HTTP and SOCKS proxies to an
# nginx origin under two names (one page also from the cache), as a user the engine assumes for the
# loopback address, then the reports built over the configuration protocol, maintenance tasks run
# when due, and the scheduler restarted by the protocol and by the monitor's menu link
# (ReportsLiveCheck, $1).
set -uo pipefail
check="$1"
bin="$BUILD_BIN"
source "$(dirname "$0")/../http/proxy-peers.sh"
use_scratch
failures=0
check_name="reports live"
check_log="$work/engine.log"
start_nginx 1 || exit 1
proxy_port="$(free_port)"
config_port="$(free_port)"
socks_port="$(free_port)"
menu_port="$(free_port)"
root="$work/engine"
mkdir -p "$root"
QUOBREL_ROOT=$root "$bin/bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\HTTP\Setup' \
    SpindrelMenuIntegration 1 >/dev/null || exit 1
QUOBREL_ROOT=$root "$bin/bfreg" set 'HKEY_CURRENT_USER\Software\Quobrel Software\ZRNMonitor\Setup' \
    AppPort "$menu_port" >/dev/null || exit 1
start_engine_with "$root" "$work/engine.log" "$config_port" http "$proxy_port" socks "$socks_port" || exit 1
wait_listening "$config_port" 10 "$engine_pid" || { cat "$work/engine.log" >&2; exit 1; }
wait_listening "$proxy_port" 10 "$engine_pid" || { cat "$work/engine.log" >&2; exit 1; }
wait_listening "$socks_port" 10 "$engine_pid" || { cat "$work/engine.log" >&2; exit 1; }
"$check" "$config_port" "$proxy_port" "$nginx_port" "$root/Brackenfold/Data" "$socks_port" "$menu_port" ||
    fail "ReportsLiveCheck"
# The check's second fetch of the cacheable page was answered from the cache.
[ "$(origin_requests /cache/page.html)" = 1 ] ||
    fail "the cacheable page was fetched $(origin_requests /cache/page.html) times from the origin"
finish
