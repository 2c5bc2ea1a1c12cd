#!/usr/bin/env bash
# Identical requests at once: the engine's HTTP proxy and squid with collapsed_forwarding side by
# side, in front of a python3 origin that takes 200 ms per answer and counts the requests it gets.
# 50 wrk clients ask for 10 URLs in turn, one request per connection. Answers are cacheable but
# never fresh ("max-age=0"), so that squid may collapse them and neither proxy answers from a cache
# (the engine's cache is off: its revalidations would never share). Rounds alternate the proxies;
# each prints requests per second and origin requests per client request; the summary gives the
# engine / squid ratios round by round.
# Usage: bench/shared-fetch.sh [BUILD_DIR] [SECONDS] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
duration="${2:-10}"
rounds="${3:-3}"
bin="$build/bin"
[ -x "$bin/Brackenfold" ] && [ -x "$bin/bfreg" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
for p in squid wrk python3 taskset; do
    command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }
done

CONNECTIONS=50 URLS=10
source tests/engine/http/proxy-peers.sh
source bench/pinning.sh
use_scratch
wrk() { taskset -c "$LOAD_CPUS" "$(type -P wrk)" "$@"; }
ulimit -n "$(ulimit -Hn)"

log="$work/origin.log"
: >"$log"
origin_port=$(free_port)
other_port=$(free_port)
# Clients cut off at the end of a run leave broken pipes in its log.
ORIGIN_CACHE_CONTROL="max-age=0" python3 tests/engine/http/shared-fetch-origin.py "$log" "$origin_port" "$other_port" \
    2>"$work/origin.err" &
origin_pid=$!
pids+=($origin_pid)
wait_listening "$origin_port" 30 "$origin_pid"
pin "$ORIGIN_CPUS" "$origin_pid"

base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
mkdir -p "$work/engine-root"
QUOBREL_ROOT="$work/engine-root" "$bin/bfreg" set "$base\\HttpCache" DiskSize 0
start_engine "$work/engine-root" || { echo "the engine did not start" >&2; exit 1; }
pin "$PROXY_CPUS" "$engine_pid"

squid_port=$(free_port)
mkdir -p "$work/squid" && chmod 777 "$work/squid"
cat >"$work/squid/squid.conf" <<EOF
http_port 127.0.0.1:$squid_port
http_access allow all
pid_filename $work/squid/squid.pid
cache_log $work/squid/cache.log
access_log none
coredump_dir $work/squid
cache_mem 64 MB
maximum_object_size_in_memory 1 MB
collapsed_forwarding on
pinger_enable off
netdb_filename none
shutdown_lifetime 1 second
EOF
squid -N -f "$work/squid/squid.conf" 2>"$work/squid/stderr" &
squid_pid=$!
pids+=($squid_pid)
wait_listening "$squid_port" 20
pin "$PROXY_CPUS" "$squid_pid"

urls=""
for n in $(seq 1 $URLS); do urls="$urls http://127.0.0.1:$origin_port/slow/page$n?s=0.2"; done

declare -A port_of=([engine]=$engine_port [squid]=$squid_port) rates hits
# round KIND: one wrk run through KIND; prints "requests/s origin-requests-per-request errors".
round() {
    local before after out="$work/$1-wrk.out" requests duration_us errors=0 f
    before=$(wc -l <"$log")
    WRK_CLOSE=1 run_wrk "$out" "$duration" $CONNECTIONS "127.0.0.1:${port_of[$1]}" $urls
    sleep 0.5
    after=$(wc -l <"$log")
    requests=$(wrk_field "$out" requests)
    duration_us=$(wrk_field "$out" duration_us)
    for f in connect read write status timeout; do errors=$((errors + $(wrk_field "$out" $f))); done
    python3 -c "import sys; r, d, h = map(float, sys.argv[1:]); print('%.0f %.3f' % (r * 1e6 / d, h / r if r else 0))" \
        "$requests" "$duration_us" $((after - before))
    echo "$errors" >"$work/$1-errors"
}

for r in $(seq 1 "$rounds"); do
    for kind in engine squid; do
        read -r rate per <<<"$(round $kind)"
        echo "round $r $kind: $rate req/s, $per origin requests per request, $(cat "$work/$kind-errors") errors"
        rates[$kind]="${rates[$kind]:-} $rate"
        hits[$kind]="${hits[$kind]:-} $per"
    done
done

echo "--- engine / squid, round by round"
read -ra er <<<"${rates[engine]}"
read -ra sr <<<"${rates[squid]}"
read -ra eh <<<"${hits[engine]}"
read -ra sh <<<"${hits[squid]}"
line_rate="req/s:" line_hits="origin requests:"
for i in "${!er[@]}"; do
    line_rate="$line_rate $(ratio "${er[$i]}" "${sr[$i]}")"
    line_hits="$line_hits $(ratio "${eh[$i]}" "${sh[$i]}")"
done
echo "$line_rate"
echo "$line_hits"
