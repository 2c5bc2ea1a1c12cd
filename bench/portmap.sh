#!/usr/bin/env bash
# A TCP port mapping of the engine side by side with rinetd and socat (and a direct connection) on
# loopback: new connections per second with 50 clients, MB/s of one bulk stream, memory and
# descriptors per held idle connection, and CPU while 2,000 connections idle.
# Usage: bench/portmap.sh [BUILD_DIR]     (scripts/install-deps bench installs the peers)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
tool="$build/bin/PortMapBench"
[ -x "$tool" ] && [ -x "$build/bin/Brackenfold" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
for p in rinetd socat iperf3; do command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }; done

CLIENTS=50 SECONDS_RATE=5 SECONDS_BULK=5 IDLE=2000 SECONDS_IDLE=5
source tests/script-helpers.sh
use_scratch
ulimit -n "$(ulimit -Hn)"


answer=$(free_port); hold=$(free_port); bulk=$(free_port)
"$tool" answer-server "$answer" & pids+=($!)
"$tool" hold-server "$hold" & pids+=($!)
iperf3 -s -B 127.0.0.1 -p "$bulk" >/dev/null 2>&1 & pids+=($!)
for p in $answer $hold $bulk; do wait_listening $p; done

start_proxy() {  # start_proxy KIND: sets $proxy (pid) and $l_answer $l_hold $l_bulk
    local kind=$1
    l_answer=$(free_port); l_hold=$(free_port); l_bulk=$(free_port)
    case $kind in
        engine)
            export QUOBREL_ROOT="$work/engine-root" HOME="$work/engine-home"
            mkdir -p "$QUOBREL_ROOT" "$HOME"
            "$build/bin/bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Trevallo\Setup' Port "$(free_port)"
            "$tool" write-proxies "$l_answer:$answer" "$l_hold:$hold" "$l_bulk:$bulk"
            "$build/bin/Brackenfold" 2>"$work/engine.log" & proxy=$!
            unset QUOBREL_ROOT ;;
        rinetd)
            printf '127.0.0.1 %s 127.0.0.1 %s\n' "$l_answer" "$answer" "$l_hold" "$hold" "$l_bulk" "$bulk" > "$work/rinetd.conf"
            rinetd -f -c "$work/rinetd.conf" & proxy=$! ;;
        socat)
            proxy=""
            for pair in "$l_answer $answer" "$l_hold $hold" "$l_bulk $bulk"; do
                set -- $pair
                socat TCP-LISTEN:$1,bind=127.0.0.1,reuseaddr,fork,backlog=4096 TCP:127.0.0.1:$2 &
                proxy="$proxy $!"
            done ;;
        direct)
            l_answer=$answer; l_hold=$hold; l_bulk=$bulk; proxy="" ;;
    esac
    [ -n "$proxy" ] && pids+=($proxy)
    return 0
    for p in $l_answer $l_hold $l_bulk; do wait_listening $p || { echo "$kind did not listen on $p" >&2; exit 1; }; done
}

declare -A rate mbs mem fd cpu held
for kind in direct engine rinetd socat; do
    start_proxy $kind
    procs="$proxy"
    read -r rate[$kind] _ < <("$tool" connect-rate "$l_answer" $CLIENTS $SECONDS_RATE)
    mbs[$kind]=$(iperf3 -c 127.0.0.1 -p "$l_bulk" -t $SECONDS_BULK -J |
        python3 -c 'import json,sys; print("%.0f" % (json.load(sys.stdin)["end"]["sum_received"]["bits_per_second"] / 8e6))')
    if [ $kind != direct ]; then
        sleep 1
        read -r m0 f0 _ < <(tree_usage $procs)
        "$tool" hold "$l_hold" $IDLE $((SECONDS_IDLE + 3)) > "$work/hold.out" &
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

printf '\n%-8s %14s %10s %16s %14s %12s %8s\n' proxy "new conn/s" "MB/s" "bytes/idle conn" "fds/idle conn" "idle CPU %" held
for kind in direct engine rinetd socat; do
    printf '%-8s %14s %10s %16s %14s %12s %8s\n' $kind "${rate[$kind]}" "${mbs[$kind]}" "${mem[$kind]:--}" \
        "${fd[$kind]:--}" "${cpu[$kind]:--}" "${held[$kind]:--}"
done
ratio() { python3 -c "print('%.2f' % ($1 / $2) if $2 else 'n/a')"; }
echo
echo "engine / rinetd: new conn/s $(ratio ${rate[engine]} ${rate[rinetd]}), MB/s $(ratio ${mbs[engine]} ${mbs[rinetd]}), memory $(ratio ${mem[engine]} ${mem[rinetd]})"
echo "engine / socat:  new conn/s $(ratio ${rate[engine]} ${rate[socat]}), MB/s $(ratio ${mbs[engine]} ${mbs[socat]}), memory $(ratio ${mem[engine]} ${mem[socat]})"
echo "engine / direct: MB/s $(ratio ${mbs[engine]} ${mbs[direct]})"
