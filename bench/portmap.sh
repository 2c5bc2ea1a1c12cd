#!/usr/bin/env bash
# A TCP port mapping of the engine side by side with haproxy (TCP mode), rinetd and socat (and a direct
# connection) on loopback: new connections per second with 50 clients, each connection carrying a 1 KiB
# request and a 1 KiB answer (3 runs, each ratio shown), and the proxy's CPU time per such connection
# (less moved by a busy machine than the rate) with its kernel part, and the TCP segments per connection
# of all sides; the system calls of the proxy per connection (perf, 4
# clients), MB/s of one bulk stream (iperf3, best of 5) and of a 100 MiB download (curl from nginx,
# best of 9); memory and descriptors per held idle connection, and CPU while 2,000 connections idle.
# Every proxy runs pinned to
# the same CPUs (bench/pinning.sh), the clients and servers on others. All of them run at once, and each
# round of a measure takes every proxy in turn: the machine's slow spells then fall on all alike.
# Usage: bench/portmap.sh [BUILD_DIR]     (scripts/install-deps bench installs the peers)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
tool="$build/bin/PortMapBench"
[ -x "$tool" ] && [ -x "$build/bin/Brackenfold" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
for p in haproxy rinetd socat iperf3 nginx curl perf taskset; do command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }; done

CLIENTS=50 SECONDS_RATE=3 RATE_RUNS=3 SECONDS_BULK=5 BULK_RUNS=5 IDLE=2000 SECONDS_IDLE=5 BIG_MIB=100 BIG_RUNS=9
source tests/engine/http/proxy-peers.sh
source bench/pinning.sh
use_scratch
ulimit -n "$(ulimit -Hn)"

answer=$(free_port); hold=$(free_port); bulk=$(free_port)
"$tool" answer-server "$answer" & pids+=($!)
"$tool" hold-server "$hold" & pids+=($!)
iperf3 -s -B 127.0.0.1 -p "$bulk" >/dev/null 2>&1 & pids+=($!)
for p in $answer $hold $bulk; do wait_listening $p; done
start_nginx 1 $BIG_MIB
web=$nginx_port
pin "$ORIGIN_CPUS" "${pids[@]}"

start_proxy() {  # start_proxy KIND: sets proc[KIND] (pids) and the ports answer_at hold_at bulk_at web_at [KIND]
    local kind=$1 proxy="" l_answer l_hold l_bulk l_web
    l_answer=$(free_port); l_hold=$(free_port); l_bulk=$(free_port); l_web=$(free_port)
    case $kind in
        engine)
            export QUOBREL_ROOT="$work/engine-root" HOME="$work/engine-home"
            mkdir -p "$QUOBREL_ROOT" "$HOME"
            "$build/bin/bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Trevallo\Setup' Port "$(free_port)"
            "$tool" write-proxies "$l_answer:$answer" "$l_hold:$hold" "$l_bulk:$bulk" "$l_web:$web"
            "$build/bin/Brackenfold" 2>"$work/engine.log" & proxy=$!
            unset QUOBREL_ROOT ;;
        haproxy)
            # One thread per proxy CPU, as the engine's loop threads may use them all.
            {
                printf 'global\n    nbthread %s\n    maxconn %s\n' "$(taskset -c "$PROXY_CPUS" nproc)" $((IDLE * 4))
                printf 'defaults\n    mode tcp\n    timeout connect 5s\n    timeout client 60s\n    timeout server 60s\n'
                for pair in "$l_answer $answer" "$l_hold $hold" "$l_bulk $bulk" "$l_web $web"; do
                    set -- $pair
                    printf 'listen p%s\n    bind 127.0.0.1:%s\n    server s 127.0.0.1:%s\n' "$1" "$1" "$2"
                done
            } > "$work/haproxy.cfg"
            haproxy -f "$work/haproxy.cfg" -db 2>"$work/haproxy.log" & proxy=$! ;;
        rinetd)
            printf '127.0.0.1 %s 127.0.0.1 %s\n' "$l_answer" "$answer" "$l_hold" "$hold" "$l_bulk" "$bulk" \
                "$l_web" "$web" > "$work/rinetd.conf"
            rinetd -f -c "$work/rinetd.conf" & proxy=$! ;;
        socat)
            for pair in "$l_answer $answer" "$l_hold $hold" "$l_bulk $bulk" "$l_web $web"; do
                set -- $pair
                socat TCP-LISTEN:$1,bind=127.0.0.1,reuseaddr,fork,backlog=4096 TCP:127.0.0.1:$2 2>>"$work/socat.log" &
                proxy="$proxy $!"
            done ;;
        direct)
            l_answer=$answer; l_hold=$hold; l_bulk=$bulk; l_web=$web ;;
    esac
    [ -n "$proxy" ] && pids+=($proxy)
    for p in $l_answer $l_hold $l_bulk $l_web; do
        wait_listening $p 20 || { echo "$kind did not listen on $p" >&2; exit 1; }
    done
    [ -z "$proxy" ] || pin "$PROXY_CPUS" $proxy
    proc[$kind]=$proxy answer_at[$kind]=$l_answer hold_at[$kind]=$l_hold bulk_at[$kind]=$l_bulk web_at[$kind]=$l_web
}

# download PORT: MB/s of one download of the big file through PORT (0 if it came short).
download() {
    local speed size code
    read -r speed size code < <(taskset -c "$LOAD_CPUS" curl -s -o /dev/null -w '%{speed_download} %{size_download} %{http_code}\n' \
        "http://127.0.0.1:$1/big/file.bin" || echo "0 0 000")
    [ "$size" = $((BIG_MIB << 20)) ] && [ "$code" = 200 ] || { echo "short download: $size bytes, status $code" >&2; echo 0; return; }
    python3 -c "print('%.0f' % ($speed / 1e6))"
}

# tcp_segments: TCP segments sent on this machine so far (clients, proxies and servers alike).
tcp_segments() {
    awk '$1 == "Tcp:" && $12 ~ /^[0-9]+$/ {print $12}' /proc/net/snmp
}

# connect_rate PORT: new connections per second through PORT.
connect_rate() {
    local rate
    read -r rate _ < <(taskset -c "$LOAD_CPUS" "$tool" connect-rate "$1" $CLIENTS $SECONDS_RATE || echo 0)
    echo "$rate"
}

# calls_per_connection PORT PID...: system calls of the processes (their threads and children) per
# connection of 4 clients making new connections for 3 s through PORT. Counted by perf, as strace
# now and then attaches to only some threads of a process that starts and ends threads meanwhile.
calls_per_connection() {
    local port=$1 out="$work/calls-$1" rate calls
    shift
    perf stat -e raw_syscalls:sys_enter -x, -o "$out" -p "$(tree_pids "$@" | tr ' ' ,)" 2>/dev/null &
    local counter=$!
    sleep 1
    read -r rate _ < <(taskset -c "$LOAD_CPUS" "$tool" connect-rate "$port" 4 3 || echo 0)
    kill -INT $counter 2>/dev/null || true
    wait $counter 2>/dev/null || true
    calls=$(awk -F, '$3 == "raw_syscalls:sys_enter" {print $1}' "$out")
    python3 -c "import sys; c, r = sys.argv[1:]; print('%.1f' % (int(c) / (float(r) * 3)) if c.isdigit() and float(r) else '-')" \
        "${calls:-}" "${rate:-0}"
}

# stream PORT: MB/s of one iperf3 stream through PORT.
stream() {
    taskset -c "$LOAD_CPUS" iperf3 -c 127.0.0.1 -p "$1" -t $SECONDS_BULK -J |
        python3 -c 'import json,sys; print("%.0f" % (json.load(sys.stdin)["end"]["sum_received"]["bits_per_second"] / 8e6))' ||
        echo 0
}

# best_of RUNS MEASURE PORT_ARRAY RESULT_ARRAY: the best of RUNS rounds for every kind. A round
# measures each kind in turn, so that a slow spell of the machine falls on all of them alike.
best_of() {
    local runs=$1 measure=$2 kind value
    local -n at=$3 best=$4
    for _ in $(seq "$runs"); do
        for kind in $kinds; do
            value=$($measure "${at[$kind]}")
            [ "${best[$kind]:-0}" -ge "$value" ] || best[$kind]=$value
        done
    done
}

kinds="direct engine haproxy rinetd socat"
declare -A proc answer_at hold_at bulk_at web_at rate rates ticks sys_ticks made cpu_us sys_us segments segs mbs web_mbs \
    mem fd cpu held calls
for kind in $kinds; do start_proxy $kind; done
echo "== new connections" >&2
# Each run's rate is kept too: the aim is met in every run, not only in the best.
for _ in $(seq $RATE_RUNS); do
    for kind in $kinds; do
        [ -z "${proc[$kind]}" ] || read -r _ _ t0 s0 < <(tree_usage ${proc[$kind]})
        g0=$(tcp_segments)
        value=$(connect_rate "${answer_at[$kind]}")
        g1=$(tcp_segments)
        if [ -n "${proc[$kind]}" ]; then
            read -r _ _ t1 s1 < <(tree_usage ${proc[$kind]})
            ticks[$kind]=$(( ${ticks[$kind]:-0} + t1 - t0 )) sys_ticks[$kind]=$(( ${sys_ticks[$kind]:-0} + s1 - s0 ))
        fi
        made[$kind]=$(( ${made[$kind]:-0} + value * SECONDS_RATE )) segments[$kind]=$(( ${segments[$kind]:-0} + g1 - g0 ))
        rates[$kind]="${rates[$kind]:-}${rates[$kind]:+ }$value"
        [ "${rate[$kind]:-0}" -ge "$value" ] || rate[$kind]=$value
    done
done
# CPU time of the proxy per connection over all runs: what the rate costs, whatever else the
# machine runs meanwhile (socat's forked children leave before they are counted). Its kernel part
# apart, as on loopback most of it is TCP work that the peers' packets cost too.
per_connection_us() {
    python3 -c "import sys; t, n, hz = map(int, sys.argv[1:]); print('%.0f' % (t * 1e6 / hz / n) if n else '-')" \
        "$1" "$2" "$(getconf CLK_TCK)"
}
for kind in engine haproxy rinetd; do
    cpu_us[$kind]=$(per_connection_us "${ticks[$kind]:-0}" "${made[$kind]:-0}")
    sys_us[$kind]=$(per_connection_us "${sys_ticks[$kind]:-0}" "${made[$kind]:-0}")
done
# TCP segments per connection, of all three sides: what the proxy's way of relaying and closing
# costs in packets (the 1 KiB each way, handshakes, ends and acknowledgements).
for kind in $kinds; do
    segs[$kind]=$(python3 -c "import sys; g, n = map(int, sys.argv[1:]); print('%.1f' % (g / n) if n else '-')" \
        "${segments[$kind]:-0}" "${made[$kind]:-0}")
done
echo "== system calls per connection" >&2
for kind in engine haproxy rinetd; do calls[$kind]=$(calls_per_connection "${answer_at[$kind]}" ${proc[$kind]}); done
echo "== downloads" >&2
best_of $BIG_RUNS download web_at web_mbs
echo "== streams" >&2
best_of $BULK_RUNS stream bulk_at mbs
for kind in $kinds; do
    [ $kind != direct ] || continue
    echo "== idle connections through $kind" >&2
    procs=${proc[$kind]}
    sleep 1
    read -r m0 f0 _ < <(tree_usage $procs)
    taskset -c "$LOAD_CPUS" "$tool" hold "${hold_at[$kind]}" $IDLE $((SECONDS_IDLE + 3)) > "$work/hold.out" &
    holder=$!
    for _ in $(seq 300); do grep -q held "$work/hold.out" && break; sleep 0.1; done
    held[$kind]=$(awk '{print $2}' "$work/hold.out")
    read -r m1 f1 c0 _ < <(tree_usage $procs)
    sleep $SECONDS_IDLE
    read -r _ _ c1 _ < <(tree_usage $procs)
    wait $holder
    mem[$kind]=$(( (m1 - m0) * 1024 / IDLE ))
    fd[$kind]=$(python3 -c "print('%.1f' % (($f1 - $f0) / $IDLE))")
    cpu[$kind]=$(python3 -c "print('%.2f' % (($c1 - $c0) * 100.0 / $(getconf CLK_TCK) / $SECONDS_IDLE))")
done

printf '\n%-8s %12s %20s %10s %10s %10s %10s %10s %12s %16s %14s %12s %8s\n' proxy "new conn/s" "runs" "CPU us/conn" \
    "sys us/conn" "segs/conn" "calls/conn" "MB/s" "curl MB/s" "bytes/idle conn" "fds/idle conn" "idle CPU %" held
for kind in $kinds; do
    printf '%-8s %12s %20s %10s %10s %10s %10s %10s %12s %16s %14s %12s %8s\n' $kind "${rate[$kind]}" "${rates[$kind]// //}" \
        "${cpu_us[$kind]:--}" "${sys_us[$kind]:--}" "${segs[$kind]:--}" "${calls[$kind]:--}" "${mbs[$kind]}" "${web_mbs[$kind]}" "${mem[$kind]:--}" "${fd[$kind]:--}" "${cpu[$kind]:--}" \
        "${held[$kind]:--}"
done
echo "(proxies on CPUs $PROXY_CPUS, clients on $LOAD_CPUS, servers on $ORIGIN_CPUS)"
echo
for other in haproxy rinetd socat; do
    echo "engine / $other: new conn/s $(ratio "${rate[engine]}" "${rate[$other]}"), MB/s $(ratio "${mbs[engine]}" "${mbs[$other]}")," \
        "curl MB/s $(ratio "${web_mbs[engine]}" "${web_mbs[$other]}"), memory $(ratio "${mem[engine]}" "${mem[$other]}")"
done
for other in haproxy rinetd; do ratios_by_round "$other"; done
echo "engine / direct: MB/s $(ratio "${mbs[engine]}" "${mbs[direct]}"), curl MB/s $(ratio "${web_mbs[engine]}" "${web_mbs[direct]}")"
echo "aims: new conn/s >= 1.5 x rinetd and >= 1.2 x haproxy in every run; MB/s >= 0.85 x direct;"
echo "      curl MB/s >= 0.95 x direct; calls/conn <= 17.1 (connections of 4 clients, 1 KiB each way);"
echo "      per idle mapped connection <= 32768 bytes and <= 3 descriptors"
