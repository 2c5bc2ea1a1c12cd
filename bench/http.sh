#!/usr/bin/env bash
# The engine's HTTP proxy side by side with squid and tinyproxy (and nginx asked directly) against one
# nginx on loopback: requests per second and 99th-percentile latency with wrk for a 1 KiB page that no
# proxy may keep and for one that proxies cache (warmed first), MB/s of a 100 MiB file (best of several
# curl runs), CPU used during the uncached run, the system calls per request of one keep-alive client
# and of one that closes after each answer (strace -c -f), and the engine's threads and memory before
# and after. Every proxy runs pinned to the same CPUs (bench/pinning.sh), wrk and nginx on others. All
# of them run at once; each load is the best of two rounds that take every proxy in turn.
# Usage: bench/http.sh [BUILD_DIR] [SECONDS]     (scripts/install-deps bench installs the peers)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
duration="${2:-10}"
bin="$build/bin"
[ -x "$bin/Brackenfold" ] && [ -x "$bin/bfreg" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
for p in nginx squid tinyproxy wrk curl python3 strace taskset; do
    command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }
done

CONNECTIONS=50 BIG_MIB=100 BIG_RUNS=5 LOAD_RUNS=2
source tests/engine/http/proxy-peers.sh
source bench/pinning.sh
use_scratch
wrk() { taskset -c "$LOAD_CPUS" "$(type -P wrk)" "$@"; }
ulimit -n "$(ulimit -Hn)"

start_nginx 2 $BIG_MIB
pin "$ORIGIN_CPUS" "$nginx_pid"
origin="127.0.0.1:$nginx_port"

start_proxy() {  # start_proxy KIND: sets $proxy_port and $proxy_pid (empty for direct); 1 when it does not listen
    local kind=$1
    proxy_pid=""
    case $kind in
        direct) proxy_port="" ;;
        engine)
            start_engine "$work/engine-root" || { proxy_pid=${engine_pid:-}; return 1; }
            proxy_port=$engine_port proxy_pid=$engine_pid ;;
        squid)
            proxy_port=$(free_port)
            mkdir -p "$work/squid" && chmod 777 "$work/squid"
            cat >"$work/squid/squid.conf" <<EOF
http_port 127.0.0.1:$proxy_port
http_access allow all
pid_filename $work/squid/squid.pid
cache_log $work/squid/cache.log
access_log stdio:$work/squid/access.log
coredump_dir $work/squid
cache_mem 64 MB
maximum_object_size_in_memory 1 MB
refresh_pattern . 0 20% 4320
pinger_enable off
netdb_filename none
shutdown_lifetime 1 second
EOF
            squid -N -f "$work/squid/squid.conf" 2>"$work/squid/stderr" &
            proxy_pid=$! ;;
        tinyproxy)
            proxy_port=$(free_port)
            mkdir -p "$work/tinyproxy" && chmod 777 "$work/tinyproxy"
            cat >"$work/tinyproxy/tinyproxy.conf" <<EOF
Port $proxy_port
Listen 127.0.0.1
Timeout 600
MaxClients 1000
Allow 127.0.0.1
LogFile "$work/tinyproxy/tinyproxy.log"
LogLevel Warning
PidFile "$work/tinyproxy/tinyproxy.pid"
EOF
            [ "$(id -u)" -eq 0 ] && printf 'User nobody\nGroup nogroup\n' >>"$work/tinyproxy/tinyproxy.conf"
            tinyproxy -d -c "$work/tinyproxy/tinyproxy.conf" 2>"$work/tinyproxy/stderr" &
            proxy_pid=$! ;;
    esac
    [ -n "$proxy_pid" ] && pids+=("$proxy_pid")
    [ -z "$proxy_port" ] || wait_listening "$proxy_port" 20 || return 1
    [ -z "$proxy_pid" ] || pin "$PROXY_CPUS" "$proxy_pid"
}

stop_proxy() {
    [ -n "$proxy_pid" ] || return 0
    kill "$proxy_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$proxy_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$proxy_pid" 2>/dev/null || true
    wait "$proxy_pid" 2>/dev/null || true
}

# URLs as each kind is asked: absolute through a proxy, paths directly.
url() { if [ "$kind" = direct ]; then echo "$1"; else echo "http://$origin$1"; fi; }
target() { if [ "$kind" = direct ]; then echo "$origin"; else echo "127.0.0.1:$proxy_port"; fi; }
curl_proxy() { if [ "$kind" = direct ]; then echo ""; else echo "-x http://127.0.0.1:$proxy_port"; fi; }

# rate OUT: "requests/s errors" of a wrk result (errors: socket errors, non-2xx answers).
rate() {
    local requests duration errors=0 f
    requests=$(wrk_field "$1" requests)
    duration=$(wrk_field "$1" duration_us)
    [ -n "$requests" ] || { echo "- wrk-failed"; return; }
    for f in connect read write status timeout; do errors=$((errors + $(wrk_field "$1" $f))); done
    python3 -c "print('%.0f' % ($requests * 1e6 / $duration), $errors)"
}

# syscalls_per_request [HEADER...]: system calls of the proxy's processes per request of one client
# asking for the uncached page for 3 s (wrk with the extra headers).
syscalls_per_request() {
    local out="$work/$kind-strace" requests
    strace -c -f -o "$out.txt" -p "$(tree_pids $proxy_pid | tr ' ' ,)" 2>/dev/null &
    local tracer=$!
    sleep 1
    WRK_URLS="$(url /nocache/page.html)" WRK_MARKER="" WRK_SIZE=$page_size \
        wrk -t1 -c1 -d3s "$@" -s tests/engine/http/proxy-load.lua "http://$(target)/" >"$out.wrk" 2>&1 || true
    sleep 0.5
    kill -INT $tracer 2>/dev/null || true
    wait $tracer 2>/dev/null || true
    requests=$(wrk_field "$out.wrk" requests)
    python3 - "$out.txt" "${requests:-0}" <<'PY'
import sys
total = [l.split() for l in open(sys.argv[1]) if l.split()[:1] == ["100.00"]]
n = int(sys.argv[2])
print("%.1f" % (int(total[0][3]) / n) if total and n else "-")
PY
}

# load NAME PATH: wrk through the proxy; sets $req_s, $errors and $cpu_pct (the proxy's processes).
load() {
    local t0 t1
    t0=$(cpu_ticks $proxy_pid)
    run_wrk "$work/$kind-$1.out" "$duration" $CONNECTIONS "$(target)" "$(url "$2")" &
    local wrk_pid=$!
    sleep $((duration / 2))
    [ $kind = engine ] && threads_load[$1]=$(proc_field "$proxy_pid" Threads)
    wait $wrk_pid
    t1=$(cpu_ticks $proxy_pid)
    read -r req_s errors < <(rate "$work/$kind-$1.out")
    p99_ms=$(python3 -c "print('%.1f' % ($(wrk_field "$work/$kind-$1.out" p99_us) / 1000))" 2>/dev/null || echo -)
    cpu_pct=$(python3 -c "print('%.0f' % (($t1 - $t0) * 100.0 / $(getconf CLK_TCK) / $duration))")
}

declare -A uncached cached mbs errs origin_hits cpu_uncached cpu_cached threads_load p99_uncached p99_cached
declare -A calls_keepalive calls_close port_of pid_of errors_uncached errors_cached
kinds=(direct engine squid tinyproxy)
started=()
for kind in "${kinds[@]}"; do
    if start_proxy "$kind"; then
        started+=("$kind") port_of[$kind]=$proxy_port pid_of[$kind]=$proxy_pid
    else
        echo "$kind: did not start or its HTTP proxy does not listen" >&2
        [ $kind = engine ] && tail -5 "$work/engine-root.log" >&2
        stop_proxy
    fi
done
# use KIND: the kind the helpers above address.
use() { kind=$1 proxy_port=${port_of[$1]} proxy_pid=${pid_of[$1]}; }
if [ -n "${pid_of[engine]:-}" ]; then
    sleep 1
    threads_before=$(proc_field "${pid_of[engine]}" Threads) rss_before=$(proc_field "${pid_of[engine]}" VmRSS)
fi

# best_load NAME PATH: the best of LOAD_RUNS rounds, each loading every proxy in turn, so that the
# machine's slow spells fall on all alike. Errors and the requests that reached the origin add up.
best_load() {
    local -n rates=$1 cpus=cpu_$1 p99s=p99_$1 errors_of=errors_$1
    local name=$1 path=$2 hits
    for _ in $(seq $LOAD_RUNS); do
        for kind in "${started[@]}"; do
            use $kind
            [ $name != cached ] || hits=$(origin_requests "$path")
            load "$name" "$path"
            [ $name != cached ] || origin_hits[$kind]=$((${origin_hits[$kind]:-0} + $(origin_requests "$path") - hits))
            if [ "$req_s" = - ]; then
                errors_of[$kind]="wrk failed"
                continue
            fi
            [[ ${errors_of[$kind]:-0} = "wrk failed" ]] || errors_of[$kind]=$((${errors_of[$kind]:-0} + errors))
            [ "${rates[$kind]:-0}" -ge "$req_s" ] || { rates[$kind]=$req_s cpus[$kind]=$cpu_pct p99s[$kind]=$p99_ms; }
        done
    done
}
best_load uncached /nocache/page.html

# Warm the caches, then count what still reaches the origin while the cached page is asked for.
for kind in "${started[@]}"; do
    use $kind
    for _ in 1 2 3; do
        curl -s -o /dev/null $(curl_proxy) "http://$origin/cache/page.html" || true
        sleep 0.2
    done
done
best_load cached /cache/page.html

for kind in "${started[@]}"; do
    use $kind
    best=0 short=""
    for _ in $(seq $BIG_RUNS); do
        read -r speed size code < <(curl -s -o /dev/null $(curl_proxy) -w '%{speed_download} %{size_download} %{http_code}\n' \
            "http://$origin/big/file.bin" || echo "0 0 000")
        [ "$size" = $((BIG_MIB << 20)) ] && [ "$code" = 200 ] || short=" (got $size bytes, status $code)"
        best=$(python3 -c "print(max($best, $speed / 1e6))")
    done
    mbs[$kind]=$(python3 -c "print('%.0f' % $best)")$short
    if [ $kind != direct ]; then
        calls_keepalive[$kind]=$(syscalls_per_request)
        calls_close[$kind]=$(syscalls_per_request -H "Connection: close")
    fi
    errs[$kind]="${errors_uncached[$kind]:-}/${errors_cached[$kind]:-}"
done

if [ -n "${pid_of[engine]:-}" ]; then
    sleep 5  # connection threads wait a moment for a next client before they end
    threads_after=$(proc_field "${pid_of[engine]}" Threads) rss_after=$(proc_field "${pid_of[engine]}" VmRSS)
fi
for kind in "${started[@]}"; do use $kind; stop_proxy; done

printf '\n%-10s %14s %6s %8s %14s %6s %8s %8s %12s %12s %10s %10s\n' proxy "uncached req/s" "CPU %" "p99 ms" \
    "cached req/s" "CPU %" "p99 ms" "MB/s" "origin reqs" "errors" "calls/req" "calls/conn"
for kind in "${kinds[@]}"; do
    printf '%-10s %14s %6s %8s %14s %6s %8s %8s %12s %12s %10s %10s\n' $kind "${uncached[$kind]:--}" \
        "${cpu_uncached[$kind]:--}" "${p99_uncached[$kind]:--}" "${cached[$kind]:--}" "${cpu_cached[$kind]:--}" \
        "${p99_cached[$kind]:--}" "${mbs[$kind]:--}" "${origin_hits[$kind]:--}" "${errs[$kind]:--}" \
        "${calls_keepalive[$kind]:--}" "${calls_close[$kind]:--}"
done
echo "(proxies on CPUs $PROXY_CPUS, wrk and curl on $LOAD_CPUS, nginx on $ORIGIN_CPUS; CPU %: the proxy's"
echo " processes during the run, 100 a core; origin reqs: requests that reached nginx during the cached run;"
echo " errors: wrk socket errors and non-2xx answers, uncached/cached; calls/req: system calls of the proxy"
echo " per uncached request of one keep-alive client, calls/conn the same with Connection: close;"
echo " tinyproxy closes each connection after its answer without saying so, which wrk counts as a read error)"
if [ -n "${threads_before:-}" ]; then
    echo "engine threads: $threads_before idle, ${threads_load[uncached]} and ${threads_load[cached]} under the" \
        "uncached and cached loads, $threads_after after;" \
        "RSS: $rss_before KiB before, $rss_after KiB after"
fi

echo
for other in squid tinyproxy direct; do
    printf 'engine / %-9s uncached %s, cached %s, p99 uncached %s, p99 cached %s, MB/s %s\n' "$other" \
        "$(ratio "${uncached[engine]:-}" "${uncached[$other]:-}")" "$(ratio "${cached[engine]:-}" "${cached[$other]:-}")" \
        "$(ratio "${p99_uncached[engine]:-}" "${p99_uncached[$other]:-}")" \
        "$(ratio "${p99_cached[engine]:-}" "${p99_cached[$other]:-}")" "$(ratio "${mbs[engine]:-}" "${mbs[$other]:-}")"
done
echo "aims: uncached >= 1.6 x squid, cached >= 2 x squid, p99 <= squid's (ratio <= 1), MB/s >= 0.95 x direct;"
echo "      system calls per keep-alive request <= 12, <= 30 with Connection: close"
