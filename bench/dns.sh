#!/usr/bin/env bash
# The DNS proxy side by side with dnsmasq forwarding without a cache (--cache-size=0), both to the
# same dnsmasq upstream on 127.0.0.2 (and the upstream asked directly): dnsperf's answered questions
# per second and lost questions over SECONDS_RUN, best of ROUNDS rounds (each ratio shown). Proxies on
# $PROXY_CPUS, dnsperf on $LOAD_CPUS, the upstream on $ORIGIN_CPUS (bench/pinning.sh). All of them run
# at once, and each round takes every one in turn: the machine's slow spells fall on all alike.
# Usage: bench/dns.sh [BUILD_DIR]     (scripts/install-deps bench installs the peers)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bin="$build/bin"
[ -x "$bin/Brackenfold" ] && [ -x "$bin/engine_WriteServices" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
for p in dnsmasq dnsperf taskset; do command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }; done

SECONDS_RUN=${SECONDS_RUN:-10} CLIENTS=${CLIENTS:-20} ROUNDS=${ROUNDS:-3}
source tests/script-helpers.sh
source bench/pinning.sh
use_scratch

dnsmasq_on() {  # dnsmasq_on ADDRESS PORT ARGS...: a dnsmasq of this run
    local address=$1 port=$2
    shift 2
    dnsmasq -k --conf-file=/dev/null --no-hosts --user="$(id -un)" --pid-file= --bind-interfaces \
        --listen-address="$address" --port="$port" --log-facility=/dev/null "$@" &
    pids+=($!)
}
wait_udp() { for _ in $(seq 100); do ss -lunH "sport = :$1" | grep -q . && return 0; sleep 0.05; done; return 1; }

upstream=$(free_port)
dnsmasq_on 127.0.0.2 "$upstream" --no-resolv --address=/bench.test/10.1.2.3 --cache-size=10000
wait_udp "$upstream"
pin "$ORIGIN_CPUS" "${pids[-1]}"
for i in $(seq 1000); do echo "host$i.bench.test A"; done >"$work/questions"

# measure PORT: "questions-per-second lost"
measure() {
    taskset -c "$LOAD_CPUS" dnsperf -s 127.0.0.1 -p "$1" -d "$work/questions" -l "$SECONDS_RUN" -c "$CLIENTS" \
        -t 2 >"$work/dnsperf.out" 2>&1 || true
    local qps lost
    qps=$(awk '/Queries per second:/ {print $4}' "$work/dnsperf.out")
    lost=$(awk '/Queries lost:/ {print $3}' "$work/dnsperf.out")
    echo "${qps:-0} ${lost:-?}"
}

declare -A port_of best lost runs
engine_port=$(free_port)
export QUOBREL_ROOT="$work/engine-root" HOME="$work/engine-home"
mkdir -p "$QUOBREL_ROOT" "$HOME"
"$bin/bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Trevallo\Setup' Port "$(free_port)"
"$bin/engine_WriteServices" dns "$engine_port:127.0.0.2:$upstream"
"$bin/Brackenfold" 2>"$work/engine.log" &
pids+=($!)
engine=$!
unset QUOBREL_ROOT
wait_udp "$engine_port" || { cat "$work/engine.log" >&2; exit 1; }
pin "$PROXY_CPUS" "$engine"
port_of[engine]=$engine_port

forwarder=$(free_port)
dnsmasq_on 127.0.0.1 "$forwarder" --no-resolv --cache-size=0 --server="127.0.0.2#$upstream"
wait_udp "$forwarder"
pin "$PROXY_CPUS" "${pids[-1]}"
port_of[dnsmasq]=$forwarder

upstream_direct=$(free_port)
dnsmasq_on 127.0.0.1 "$upstream_direct" --no-resolv --address=/bench.test/10.1.2.3 --cache-size=10000
wait_udp "$upstream_direct"
pin "$ORIGIN_CPUS" "${pids[-1]}"
port_of[direct]=$upstream_direct

kinds=(direct engine dnsmasq)
for round in $(seq "$ROUNDS"); do
    for kind in "${kinds[@]}"; do
        echo "== round $round: $kind" >&2
        read -r qps lost_now < <(measure "${port_of[$kind]}")
        qps=${qps%.*}
        runs[$kind]="${runs[$kind]:-}${runs[$kind]:+ }$qps"
        [ "${best[$kind]:-0}" -ge "$qps" ] || best[$kind]=$qps lost[$kind]=$lost_now
    done
done

printf '%-10s %12s %8s %24s\n' "" "answers/s" "lost" "runs"
for kind in "${kinds[@]}"; do
    printf '%-10s %12s %8s %24s\n' "$kind" "${best[$kind]}" "${lost[$kind]}" "${runs[$kind]// //}"
done
read -ra ours <<<"${runs[engine]}"
read -ra theirs <<<"${runs[dnsmasq]}"
each=""
for i in "${!ours[@]}"; do each="$each $(ratio "${ours[$i]}" "${theirs[$i]:-}")"; done
echo "engine / dnsmasq: $(ratio "${best[engine]}" "${best[dnsmasq]}") (best of each), run by run:$each"
