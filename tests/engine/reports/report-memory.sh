#!/usr/bin/env bash
# A report over an audit history holding lines no engine writes: a LAN computer's web traffic
# through the HTTP proxy makes its user's history, 40 MiB of malformed lines and one line of
# 300 MiB (made on the fly) are added to it, then one more request to another site. The per-site
# report built over the configuration protocol shows both sites, the engine's resident memory
# peaks at most 100 MiB above where it stood before the build, and the reports' log counts the
# long line.
# Usage: report-memory.sh CHECK (ReportsLiveCheck).
set -uo pipefail
check="$1"
bin="$BUILD_BIN"
source "$(dirname "$0")/../http/proxy-peers.sh"
need_netns
use_scratch
check_name="report memory"
check_log="$work/root.log"
lan_netns || { fail "no namespace for the LAN computer"; finish; }
ip addr add 198.51.100.3/24 dev lan0 || { fail "a second origin address"; finish; }
origin_port=$(free_port)
mkdir -p "$work/site"
echo page >"$work/site/page.html"
/usr/bin/python3 -m http.server --bind 0.0.0.0 --directory "$work/site" "$origin_port" >/dev/null 2>&1 &
pids+=($!)
wait_listening "$origin_port" 10 || { fail "the origin did not listen"; finish; }
start_engine "$work/root" "" || { fail "the engine's HTTP proxy did not listen"; finish; }
"$check" user "$config_port" "$lan_ip" || fail "adding the user"
audit="$work/root/Brackenfold/Data/Audit/pat.log"
# lan_fetch HOST N: a request from the LAN computer; waits for the connection's Traffic line.
lan_fetch() {
    local before
    before=$(grep -c $'\tTraffic\t' "$audit" 2>/dev/null)
    in_netns curl -s -m 20 -x "$lan_host_ip:$engine_port" -o /dev/null "http://$1:$origin_port/page.html?$2" ||
        fail "LAN request $2 to $1"
    for _ in $(seq 100); do
        [ "$(grep -c $'\tTraffic\t' "$audit" 2>/dev/null)" -gt "${before:-0}" ] && return
        sleep 0.1
    done
    fail "no Traffic line for LAN request $2"
}
for n in 1 2 3; do lan_fetch 198.51.100.2 "$n"; done
yes $'not a record\tat all' | head -c $((40 << 20)) >>"$audit"
head -c $((300 << 20)) /dev/zero | tr '\0' x >>"$audit"
echo >>"$audit"
lan_fetch 198.51.100.3 4

echo 5 >"/proc/$engine_pid/clear_refs" || { fail "the engine's peak memory could not be reset"; finish; }
idle=$(proc_field "$engine_pid" VmRSS)
rows=$("$check" build "$config_port" CReportWWWUserDataPerSite) || fail "the report's build: $rows"
peak=$(proc_field "$engine_pid" VmHWM)
echo "resident before the build ${idle} KiB, peak during it ${peak} KiB"
[ $((peak - idle)) -le $((100 << 10)) ] || fail "the build took the engine $(((peak - idle) >> 10)) MiB above idle"
for site in 198.51.100.2 198.51.100.3; do
    grep -q "^$site 1 [1-9]" <<<"$rows" || fail "no row of $site in: $rows"
done
grep -q 'Report "[^"]*": 1 audit lines longer than 131072 bytes were skipped' \
    "$work/root/Brackenfold/Data/Logs/Reports.log" || fail "the reports' log does not count the long line"
kill -0 "$engine_pid" || fail "the engine died"
finish
