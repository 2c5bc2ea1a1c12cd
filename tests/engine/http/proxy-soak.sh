#!/usr/bin/env bash
# The engine's HTTP proxy under a steady load: wrk with 50 connections through the engine to nginx,
# asking in turn for a page no proxy may keep and a cacheable one, in two runs. Every answer must be
# the whole page with status 200 and no socket may fail; after each run the engine's threads go back
# to their idle count, and the second run leaves the engine no larger than the first did, within a
# margin for the allocator's own slack.
# SOAK_SECONDS sets the length of each run (default 15).
set -uo pipefail
bin="$BUILD_BIN"
seconds="${SOAK_SECONDS:-15}"
source "$(dirname "$0")/proxy-peers.sh"
use_scratch
check_name="HTTP proxy soak" check_log="$work/root.log"

# settled_threads SECONDS: the engine's thread count once two looks a second apart agree.
settled_threads() {
    local deadline=$((SECONDS + $1)) last now
    last=$(proc_field "$engine_pid" Threads)
    while [ $SECONDS -lt $deadline ]; do
        sleep 1
        now=$(proc_field "$engine_pid" Threads)
        [ "$now" = "$last" ] && break
        last=$now
    done
    echo "$last"
}

start_nginx 2 || exit 1
start_engine "$work/root" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }
idle=$(($(settled_threads 10) + prefetch_workers))
origin="http://127.0.0.1:$nginx_port"

declare -a rss
for run in 1 2; do
    run_wrk "$work/wrk$run.out" "$seconds" 50 "127.0.0.1:$engine_port" \
        "$origin/nocache/page.html" "$origin/cache/page.html" --
    requests=$(wrk_field "$work/wrk$run.out" requests)
    if [ -z "$requests" ]; then
        fail "run $run: wrk gave no result: $(cat "$work/wrk$run.out")"
        finish
    fi
    [ "$requests" -gt 0 ] || fail "run $run: no request answered"
    for field in connect read write timeout status bad_body; do
        value=$(wrk_field "$work/wrk$run.out" $field)
        [ "$value" = 0 ] || fail "run $run: $value $field errors of $requests requests"
    done
    kill -0 "$engine_pid" 2>/dev/null || { fail "run $run: the engine died"; finish; }

    # Connection threads wait a moment for a next client before they end.
    deadline=$((SECONDS + 15))
    while [ "$(proc_field "$engine_pid" Threads)" -gt "$idle" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    threads=$(proc_field "$engine_pid" Threads)
    [ "$threads" -le "$idle" ] || fail "run $run: $threads threads left after the load, $idle when idle"
    rss[$run]=$(proc_field "$engine_pid" VmRSS)
    echo "run $run: $requests requests in ${seconds}s, threads $threads (idle $idle), RSS ${rss[$run]} KiB"
done

# A leak of a few hundred bytes a request outgrows this margin within one run.
margin=$((rss[1] / 5 > 16384 ? rss[1] / 5 : 16384))
[ $((rss[2] - rss[1])) -le $margin ] ||
    fail "the engine grew from ${rss[1]} KiB after the first run to ${rss[2]} KiB after the second"
finish
