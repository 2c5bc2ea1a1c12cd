#!/usr/bin/env bash
# The monitor's LAN test against iperf3 over a LAN of 100 Mbit/s: two network namespaces joined by a
# veth pair whose ends are each limited by tc tbf, the engine (Spindrel) and the iperf3 server in
# one, the LAN test (LanTestBench, the Test page's own code) and the iperf3 client in the other. The
# test's figure is what the page shows as received (every byte crossed the link both ways); iperf3's
# the bytes its server received. Rounds alternate the two, servers pinned to the same CPUs, clients
# to the same others, so a slow spell of the machine falls on both. Prints each round's ratio, their
# median and spread; the page should measure the link, not itself (aim: 0.9 or more). Needs root.
# Usage: bench/lan-test.sh [BUILD_DIR]     (ROUNDS, SECONDS_RUN, RATE change the run)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
build="${1:-build}"
bin="$(realpath "$build/bin")"
[ -x "$bin/Spindrel" ] && [ -x "$bin/LanTestBench" ] && [ -x "$bin/bfreg" ] ||
    { echo "build first: scripts/build $build" >&2; exit 1; }
for p in iperf3 tc taskset; do command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }; done
[ "$(id -u)" -eq 0 ] || { echo "needs root for the namespaces" >&2; exit 1; }

ROUNDS=${ROUNDS:-5} SECONDS_RUN=${SECONDS_RUN:-10} RATE=${RATE:-100mbit}
source tests/script-helpers.sh
source bench/pinning.sh
use_scratch
srv="qblts$$" cli="qbltc$$"
remove_lan() {
    end_scratch
    ip netns del "$cli" 2>/dev/null
    ip netns del "$srv" 2>/dev/null
}
trap remove_lan EXIT
ip netns add "$srv" && ip netns add "$cli" || exit 1
in_srv() { ip netns exec "$srv" "$@"; }
in_cli() { ip netns exec "$cli" "$@"; }
in_srv ip link add lan type veth peer name lan netns "$cli"
in_srv ip addr add 10.79.0.1/24 dev lan
in_cli ip addr add 10.79.0.2/24 dev lan
for ns in "$srv" "$cli"; do
    ip netns exec "$ns" ip link set lan up
    ip netns exec "$ns" ip link set lo up
    # Each direction at RATE; the bucket holds a few of veth's large (offloaded) packets.
    ip netns exec "$ns" tc qdisc add dev lan root tbf rate "$RATE" burst 256kb latency 20ms
done

engine_port=20962 iperf_port=25201
export QUOBREL_ROOT="$work/root" HOME="$work/home"
mkdir -p "$QUOBREL_ROOT" "$HOME"
"$bin/bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup' Port "$engine_port"
"$bin/bfreg" set 'HKEY_CURRENT_USER\Software\Quobrel Software\Vantorix\Setup' EngineIPAddr 10.79.0.1
"$bin/bfreg" set 'HKEY_CURRENT_USER\Software\Quobrel Software\Vantorix\Setup' Port "$engine_port"
# ip netns exec becomes the server, so that $! is the server's own process.
taskset -c "$PROXY_CPUS" ip netns exec "$srv" "$bin/Spindrel" 2>"$work/spindrel.log" & pids+=($!)
taskset -c "$PROXY_CPUS" ip netns exec "$srv" iperf3 -s -B 10.79.0.1 -p $iperf_port >/dev/null 2>&1 & pids+=($!)
engine_netns=$srv wait_listening $engine_port 10 || { echo "Spindrel does not listen" >&2; exit 1; }
engine_netns=$srv wait_listening $iperf_port 10 || { echo "iperf3 does not listen" >&2; exit 1; }
pin "$PROXY_CPUS" "${pids[@]}"

# lan_test: bytes per second received by the page's test over SECONDS_RUN.
lan_test() {
    in_cli taskset -c "$LOAD_CPUS" "$bin/LanTestBench" "$SECONDS_RUN" >"$work/lan.out" 2>&1 || { echo 0; return; }
    head -n 1 "$work/lan.out" | cut -d" " -f1
}
# iperf: bytes per second received by iperf3's server over SECONDS_RUN.
iperf() {
    in_cli taskset -c "$LOAD_CPUS" iperf3 -c 10.79.0.1 -p $iperf_port -t "$SECONDS_RUN" -J 2>/dev/null |
        python3 -c 'import json,sys; print("%.0f" % (json.load(sys.stdin)["end"]["sum_received"]["bits_per_second"] / 8))' ||
        echo 0
}

lans=() iperfs=() ratios=()
for round in $(seq "$ROUNDS"); do
    # Who goes first alternates too.
    if [ $((round % 2)) -eq 1 ]; then l=$(lan_test); i=$(iperf); else i=$(iperf); l=$(lan_test); fi
    r=$(ratio "$l" "$i")
    lans+=("$l") iperfs+=("$i") ratios+=("$r")
    printf 'round %d: LAN test %s B/s (%s), iperf3 %s B/s, ratio %s\n' "$round" "$l" \
        "$(sed -n 2p "$work/lan.out")" "$i" "$r" >&2
done
python3 - "${ratios[*]}" "${lans[*]}" "${iperfs[*]}" <<'PY'
import statistics, sys
ratios = [float(r) for r in sys.argv[1].split() if r != 'n/a']
lans = [float(x) for x in sys.argv[2].split()]
iperfs = [float(x) for x in sys.argv[3].split()]
print('LAN test / iperf3 over a tbf-limited veth, %d rounds' % len(sys.argv[1].split()))
print('  LAN test median %.2f MB/s, iperf3 median %.2f MB/s' % (statistics.median(lans) / 1e6, statistics.median(iperfs) / 1e6))
if ratios:
    print('  ratio median %.2f, spread %.2f..%.2f (aim >= 0.90)' % (statistics.median(ratios), min(ratios), max(ratios)))
else:
    print('  no ratio: a side measured nothing')
PY
