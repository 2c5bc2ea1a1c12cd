#!/usr/bin/env bash
# What watching Activity costs: wrk through the engine's HTTP proxy (one request and answer per
# connection, a 1 KiB page no proxy may keep, nginx on loopback) without and with the configuration
# program (offscreen) showing Activity, rounds interleaved. Prints requests per second of each round,
# their ratio (with / without) and the program's CPU while it watched. The engine runs pinned to
# $PROXY_CPUS, wrk to $LOAD_CPUS, nginx to $ORIGIN_CPUS, the program to $PROGRAM_CPUS.
# Usage: bench/activity-watch.sh [BUILD_DIR] [SECONDS] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
duration="${2:-30}"
rounds="${3:-2}"
bin="$build/bin"
for f in Brackenfold bfreg BFTrevallo; do
    [ -x "$bin/$f" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
done
for p in nginx wrk python3 taskset; do
    command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }
done

CONNECTIONS=50
source tests/engine/http/proxy-peers.sh
source bench/pinning.sh
if [ "$(nproc)" -ge 8 ]; then : "${PROGRAM_CPUS:=6}"; else : "${PROGRAM_CPUS:=$LOAD_CPUS}"; fi
use_scratch
ulimit -n "$(ulimit -Hn)"

start_nginx 2
pin "$ORIGIN_CPUS" "$nginx_pid"
start_engine "$work/engine-root" || { echo "the engine did not start: $(cat "$work/engine-root.log")" >&2; exit 1; }
pin "$PROXY_CPUS" "$engine_pid"
page="http://127.0.0.1:$nginx_port/nocache/page.html"

# The program's own state: the engine as its one saved server, Activity selected at start.
program_root="$work/program-root"
servers='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold Trevallo\Servers'
QUOBREL_ROOT="$program_root" "$bin/bfreg" set "$servers" "Number of Servers" 1
QUOBREL_ROOT="$program_root" "$bin/bfreg" set --text "$servers" "Server 0000" localhost
QUOBREL_ROOT="$program_root" "$bin/bfreg" set "$servers" "ServerPort 0000" "$config_port"

start_program() {
    mkdir -p "$work/home"
    QUOBREL_ROOT="$program_root" HOME="$work/home" QT_QPA_PLATFORM=offscreen \
        taskset -c "$PROGRAM_CPUS" "$bin/BFTrevallo" 2>"$work/program.log" &
    program_pid=$!
    pids+=("$program_pid")
    # Watching once the engine counts a configuration connection with the requests watched: a
    # request made now shows up as the program's CPU.
    local deadline=$((SECONDS + 20))
    until ss -tnH state established "( dport = :$config_port )" | grep -q .; do
        [ $SECONDS -lt $deadline ] && kill -0 "$program_pid" 2>/dev/null || { echo "the program did not connect" >&2; exit 1; }
        sleep 0.1
    done
    sleep 2
}
stop_program() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
}

# load OUT: wrk through the proxy, a new connection per request; prints requests/s.
load() {
    WRK_URLS="$page" WRK_MARKER="" WRK_SIZE=$page_size \
        taskset -c "$LOAD_CPUS" "$(type -P wrk)" -t4 -c$CONNECTIONS -d"${duration}s" --timeout 5s \
        -H "Connection: close" -s tests/engine/http/proxy-load.lua "http://127.0.0.1:$engine_port/" >"$1" 2>&1
    python3 -c "print('%.0f' % ($(wrk_field "$1" requests) * 1e6 / $(wrk_field "$1" duration_us)))"
}

without=() with=() cpu=()
for ((round = 1; round <= rounds; round++)); do
    without+=("$(load "$work/without-$round.out")")
    start_program
    t0=$(cpu_ticks "$program_pid")
    with+=("$(load "$work/with-$round.out")")
    t1=$(cpu_ticks "$program_pid")
    cpu+=("$(python3 -c "print('%.1f' % (($t1 - $t0) * 100.0 / $(getconf CLK_TCK) / $duration))")")
    stop_program
    echo "round $round: without ${without[-1]} req/s, with ${with[-1]} req/s, program CPU ${cpu[-1]}%"
done

python3 - "${without[*]}" "${with[*]}" "${cpu[*]}" <<'PY'
import statistics, sys
without, with_, cpu = ([float(x) for x in a.split()] for a in sys.argv[1:])
ratios = [w / o for w, o in zip(with_, without) if o]
spread = statistics.pstdev(ratios) if len(ratios) > 1 else 0.0
print("requests/s with / without the program watching Activity: %.2f (spread %.2f; rounds %s)"
      % (statistics.mean(ratios), spread, " ".join("%.2f" % r for r in ratios)))
print("program CPU while watching: mean %.1f%%, max %.1f%% (aim: under 10%%)" % (statistics.mean(cpu), max(cpu)))
PY
