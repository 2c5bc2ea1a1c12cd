#!/usr/bin/env bash
# A TCP port mapping of the engine side by side with haproxy (TCP mode), rinetd and socat (and a direct
# connection) on loopback: new connections per second with 50 clients (best of 3 runs), MB/s of one bulk
# stream (iperf3, best of 3) and of a 100 MiB download (curl from nginx, best of 5); memory and
# descriptors per held idle connection, and CPU while 2,000 connections idle. Every proxy runs pinned to
# the same CPUs (bench/pinning.sh), the clients and servers on others.
# Usage: bench/portmap.sh [BUILD_DIR]     (scripts/install-deps bench installs the peers)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
tool="$build/bin/PortMapBench"
[ -x "$tool" ] && [ -x "$build/bin/Brackenfold" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
for p in haproxy rinetd socat iperf3 nginx curl taskset; do command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }; done

CLIENTS=50 SECONDS_RATE=3 RATE_RUNS=3 SECONDS_BULK=5 BULK_RUNS=3 IDLE=2000 SECONDS_IDLE=5 BIG_MIB=100 BIG_RUNS=5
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

start_proxy() {  # start_proxy KIND: sets $proxy (pid) and $l_answer $l_hold $l_bulk
    local kind=$1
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
            proxy=""
            for pair in "$l_answer $answer" "$l_hold $hold" "$l_bulk $bulk" "$l_web $web"; do
                set -- $pair
                socat TCP-LISTEN:$1,bind=127.0.0.1,reuseaddr,fork,backlog=4096 TCP:127.0.0.1:$2 &
                proxy="$proxy $!"
            done ;;
        direct)
            l_answer=$answer; l_hold=$hold; l_bulk=$bulk; l_web=$web; proxy="" ;;
    esac
    [ -n "$proxy" ] && pids+=($proxy)
    for p in $l_answer $l_hold $l_bulk $l_web; do
        wait_listening $p 20 || { echo "$kind did not listen on $p" >&2; exit 1; }
    done
    [ -z "$proxy" ] || pin "$PROXY_CPUS" $proxy
}

# best_download PORT: the best MB/s of BIG_RUNS downloads of the big file through PORT.
best_download() {
    local best=0 speed size code
    for _ in $(seq $BIG_RUNS); do
        read -r speed size code < <(taskset -c "$LOAD_CPUS" curl -s -o /dev/null -w '%{speed_download} %{size_download} %{http_code}\n' \
            "http://127.0.0.1:$1/big/file.bin" || echo "0 0 000")
        [ "$size" = $((BIG_MIB << 20)) ] && [ "$code" = 200 ] || { echo "short download: $size bytes, status $code" >&2; continue; }
        best=$(python3 -c "print(max($best, $speed / 1e6))")
    done
    python3 -c "print('%.0f' % $best)"
}

# best_rate PORT: the best new connections per second of RATE_RUNS runs through PORT.
best_rate() {
    local best=0 rate
    for _ in $(seq $RATE_RUNS); do
        read -r rate _ < <(taskset -c "$LOAD_CPUS" "$tool" connect-rate "$1" $CLIENTS $SECONDS_RATE || echo 0)
        best=$(( rate > best ? rate : best ))
    done
    echo $best
}

# best_stream PORT: the best MB/s of BULK_RUNS iperf3 streams through PORT.
best_stream() {
    local best=0 speed
    for _ in $(seq $BULK_RUNS); do
        speed=$(taskset -c "$LOAD_CPUS" iperf3 -c 127.0.0.1 -p "$1" -t $SECONDS_BULK -J |
            python3 -c 'import json,sys; print(json.load(sys.stdin)["end"]["sum_received"]["bits_per_second"] / 8e6)' ||
            echo 0)
        best=$(python3 -c "print(max($best, $speed))")
    done
    python3 -c "print('%.0f' % $best)"
}

declare -A rate mbs web_mbs mem fd cpu held
for kind in direct engine haproxy rinetd socat; do
    echo "== $kind" >&2
    start_proxy $kind
    procs="$proxy"
    rate[$kind]=$(best_rate $l_answer)
    web_mbs[$kind]=$(best_download $l_web)
    mbs[$kind]=$(best_stream $l_bulk)
    if [ $kind != direct ]; then
        sleep 1
        read -r m0 f0 _ < <(tree_usage $procs)
        taskset -c "$LOAD_CPUS" "$tool" hold "$l_hold" $IDLE $((SECONDS_IDLE + 3)) > "$work/hold.out" &
        holder=$!
        for _ in $(seq 300); do grep -q held "$work/hold.out" && break; sleep 0.1; done
        held[$kind]=$(awk '{print $2}' "$work/hold.out")
        read -r m1 f1 c0 < <(tree_usage $procs)
        sleep $SECONDS_IDLE
        read -r _ _ c1 < <(tree_usage $procs)
        wait $holder
        mem[$kind]=$(( (m1 - m0) * 1024 / IDLE ))
        fd[$kind]=$(python3 -c "print('%.1f' % (($f1 - $f0) / $IDLE))")
        cpu[$kind]=$(python3 -c "print('%.2f' % (($c1 - $c0) * 100.0 / $(getconf CLK_TCK) / $SECONDS_IDLE))")
        for p in $procs; do pkill -P "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
        wait $procs 2>/dev/null || true
    fi
done

printf '\n%-8s %12s %10s %12s %16s %14s %12s %8s\n' proxy "new conn/s" "MB/s" "curl MB/s" "bytes/idle conn" \
    "fds/idle conn" "idle CPU %" held
for kind in direct engine haproxy rinetd socat; do
    printf '%-8s %12s %10s %12s %16s %14s %12s %8s\n' $kind "${rate[$kind]}" "${mbs[$kind]}" "${web_mbs[$kind]}" \
        "${mem[$kind]:--}" "${fd[$kind]:--}" "${cpu[$kind]:--}" "${held[$kind]:--}"
done
echo "(proxies on CPUs $PROXY_CPUS, clients on $LOAD_CPUS, servers on $ORIGIN_CPUS)"
echo
for other in haproxy rinetd socat; do
    echo "engine / $other: new conn/s $(ratio "${rate[engine]}" "${rate[$other]}"), MB/s $(ratio "${mbs[engine]}" "${mbs[$other]}")," \
        "curl MB/s $(ratio "${web_mbs[engine]}" "${web_mbs[$other]}"), memory $(ratio "${mem[engine]}" "${mem[$other]}")"
done
echo "engine / direct: MB/s $(ratio "${mbs[engine]}" "${mbs[direct]}"), curl MB/s $(ratio "${web_mbs[engine]}" "${web_mbs[direct]}")"
echo "aims: new conn/s >= 1.5 x rinetd; MB/s and curl MB/s >= 0.95 x direct;" \
    "per idle mapped connection <= 32768 bytes and <= 3 descriptors"
