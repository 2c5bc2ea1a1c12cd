#!/usr/bin/env bash
# The engine's SOCKS proxy side by side with danted and microsocks (and a direct connection) on
# loopback: new connections per second through SOCKS 5 CONNECT with 50 clients, each connection carrying
# a 1 KiB request and answer (best of 3 runs, each ratio shown), MB/s of a 1 GiB download from one nginx
# (curl, best of 5 runs; the engine's ratio to direct round by round, with its spread), and memory and
# descriptors per held idle connection. Every proxy runs pinned to the same CPUs (bench/pinning.sh),
# clients and servers on others. All of them run at once, and each round of a measure takes every proxy
# in turn: the machine's slow spells fall on all alike.
# The engine's service logs nothing, as the engine makes it (the peers log nothing either).
# Usage: bench/socks.sh [BUILD_DIR]     (scripts/install-deps bench installs the peers)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bin="$build/bin"
tool="$bin/PortMapBench"
for f in Brackenfold bfreg PortMapBench engine_WriteServices; do
    [ -x "$bin/$f" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
done
for p in danted microsocks nginx curl taskset; do
    command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }
done

CLIENTS=50 SECONDS_RATE=5 RATE_RUNS=3 IDLE=2000 BIG_MIB=1024 BIG_RUNS=5
source tests/engine/http/proxy-peers.sh
source bench/pinning.sh
use_scratch
ulimit -n "$(ulimit -Hn)"

answer=$(free_port); hold=$(free_port)
"$tool" answer-server "$answer" & pids+=($!)
"$tool" hold-server "$hold" & pids+=($!)
for p in "$answer" "$hold"; do wait_listening "$p"; done
start_nginx 1 $BIG_MIB
web=$nginx_port
pin "$ORIGIN_CPUS" "${pids[@]}"

start_proxy() {  # start_proxy KIND: sets proxy_of[KIND] (pid, empty for direct) and port_of[KIND]
    local kind=$1 port proxy=""
    port=$(free_port)
    case $kind in
        engine)
            export QUOBREL_ROOT="$work/engine-root" HOME="$work/engine-home"
            mkdir -p "$QUOBREL_ROOT" "$HOME"
            "$bin/bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Trevallo\Setup' Port "$(free_port)"
            "$bin/engine_WriteServices" socks "$port:unlogged"
            "$bin/Brackenfold" 2>"$work/engine.log" & proxy=$!
            unset QUOBREL_ROOT ;;
        danted)
            cat > "$work/danted.conf" <<CONF
logoutput: $work/danted.log
internal: 127.0.0.1 port = $port
external: 127.0.0.1
clientmethod: none
socksmethod: none
user.unprivileged: nobody
client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }
socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }
CONF
            danted -f "$work/danted.conf" -p "$work/danted.pid" & proxy=$! ;;
        microsocks)
            # It prints a line per connection and has no switch to stop it.
            microsocks -i 127.0.0.1 -p "$port" >/dev/null 2>&1 & proxy=$! ;;
    esac
    proxy_of[$kind]=$proxy port_of[$kind]=$port
    [ -z "$proxy" ] && return 0
    pids+=("$proxy")
    wait_listening "$port" 20 || { echo "$kind did not listen on $port" >&2; exit 1; }
    pin "$PROXY_CPUS" $proxy
}

# connect_rate KIND: "connections-per-second failed" through the kind's proxy (straight to the server
# for direct).
connect_rate() {
    if [ -n "${proxy_of[$1]}" ]; then
        taskset -c "$LOAD_CPUS" "$tool" connect-rate "${port_of[$1]}" $CLIENTS $SECONDS_RATE "$answer" || echo "0 -"
    else
        taskset -c "$LOAD_CPUS" "$tool" connect-rate "$answer" $CLIENTS $SECONDS_RATE || echo "0 -"
    fi
}

# download KIND: MB/s of one download of the big file, through the kind's proxy when it has one (0 if
# it came short).
download() {
    local speed size code via=()
    [ -n "${proxy_of[$1]}" ] && via=(--socks5 "127.0.0.1:${port_of[$1]}")
    read -r speed size code < <(taskset -c "$LOAD_CPUS" curl -s -o /dev/null "${via[@]}" \
        -w '%{speed_download} %{size_download} %{http_code}\n' "http://127.0.0.1:$web/big/file.bin" || echo "0 0 000")
    [ "$size" = $((BIG_MIB << 20)) ] && [ "$code" = 200 ] || { echo "short download: $size bytes, status $code" >&2; echo 0; return; }
    python3 -c "print('%.0f' % ($speed / 1e6))"
}

# download_spread: the engine's 1 GiB download against the direct one of the same round, round by
# round, with the lowest and highest: a slow spell of the machine falls on both of a round.
download_spread() {
    local -a ours theirs
    local i runs=""
    read -ra ours <<<"${dls[engine]:-}"
    read -ra theirs <<<"${dls[direct]:-}"
    for i in "${!ours[@]}"; do runs="$runs $(ratio "${ours[$i]}" "${theirs[$i]:-}")"; done
    python3 -c "import sys; r = [float(x) for x in sys.argv[1:] if x != 'n/a']
print('run by run:%s, spread %s' % (''.join(' ' + x for x in sys.argv[1:]),
      '%.2f-%.2f' % (min(r), max(r)) if r else 'n/a'))" $runs
}

declare -A proxy_of port_of rate rates errs mbs dls mem fd held
kinds=(direct engine danted microsocks)
for kind in "${kinds[@]}"; do start_proxy $kind; done
echo "== new connections" >&2
for _ in $(seq $RATE_RUNS); do
    for kind in "${kinds[@]}"; do
        read -r value failed < <(connect_rate $kind)
        rates[$kind]="${rates[$kind]:-}${rates[$kind]:+ }$value"
        errs[$kind]=$((${errs[$kind]:-0} + ${failed/-/0}))
        [ "${rate[$kind]:-0}" -ge "$value" ] || rate[$kind]=$value
    done
done
echo "== downloads" >&2
for _ in $(seq $BIG_RUNS); do
    for kind in "${kinds[@]}"; do
        value=$(download $kind)
        dls[$kind]="${dls[$kind]:-}${dls[$kind]:+ }$value"
        [ "${mbs[$kind]:-0}" -ge "$value" ] || mbs[$kind]=$value
    done
done
for kind in "${kinds[@]}"; do
    proxy=${proxy_of[$kind]}
    [ -n "$proxy" ] || continue
    echo "== idle connections through $kind" >&2
    sleep 1
    read -r m0 f0 _ < <(tree_usage $proxy)
    taskset -c "$LOAD_CPUS" "$tool" hold "${port_of[$kind]}" $IDLE 3 "$hold" > "$work/hold.out" &
    holder=$!
    for _ in $(seq 600); do grep -q held "$work/hold.out" && break; sleep 0.1; done
    held[$kind]=$(awk '{print $2}' "$work/hold.out")
    read -r m1 f1 _ < <(tree_usage $proxy)
    wait $holder || true
    mem[$kind]=$(( (m1 - m0) * 1024 / IDLE ))
    fd[$kind]=$(python3 -c "print('%.1f' % (($f1 - $f0) / $IDLE))")
done

printf '\n%-11s %12s %20s %8s %8s %16s %14s %8s\n' proxy "new conn/s" runs failed "MB/s" "bytes/idle conn" \
    "fds/idle conn" held
for kind in "${kinds[@]}"; do
    printf '%-11s %12s %20s %8s %8s %16s %14s %8s\n' $kind "${rate[$kind]:--}" "${rates[$kind]// //}" "${errs[$kind]:--}" \
        "${mbs[$kind]:--}" "${mem[$kind]:--}" "${fd[$kind]:--}" "${held[$kind]:--}"
done
echo "(proxies on CPUs $PROXY_CPUS, clients on $LOAD_CPUS, servers on $ORIGIN_CPUS; MB/s: curl, $BIG_MIB MiB from nginx)"
echo
for other in danted microsocks; do
    echo "engine / $other: new conn/s $(ratio "${rate[engine]:-}" "${rate[$other]:-}"), MB/s $(ratio "${mbs[engine]:-}" "${mbs[$other]:-}")," \
        "memory $(ratio "${mem[engine]:-}" "${mem[$other]:-}")"
done
for other in danted microsocks; do ratios_by_round "$other"; done
echo "engine / direct: MB/s $(ratio "${mbs[engine]:-}" "${mbs[direct]:-}") (best of each); $(download_spread)"
echo "aims: new conn/s >= microsocks' and danted's; MB/s >= 0.90 x direct"
