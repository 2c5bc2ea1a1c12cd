# shellcheck shell=bash
# CPU pinning for the benchmarks: the proxy under test (engine or peer) on $PROXY_CPUS, the load
# (clients) on $LOAD_CPUS, the origin servers on $ORIGIN_CPUS, so that every proxy of one run gets the
# same CPUs and the rest do not compete with it. Sourced after script-helpers.sh.

ncpu=$(nproc)
if [ "$ncpu" -ge 6 ]; then
    : "${PROXY_CPUS:=0,1}" "${LOAD_CPUS:=2,3}" "${ORIGIN_CPUS:=4,5}"
else
    : "${PROXY_CPUS:=0}" "${LOAD_CPUS:=0-$((ncpu - 1))}" "${ORIGIN_CPUS:=0-$((ncpu - 1))}"
fi

# pin CPUS PID...: the processes, all their threads and all their descendants.
pin() {
    local cpus=$1 pid
    shift
    for pid in $(tree_pids "$@"); do
        taskset -a -p -c "$cpus" "$pid" >/dev/null 2>&1 || true
    done
}

# ratio A B: A / B with two decimals, n/a when either is missing.
ratio() {
    python3 -c "import sys; a, b = sys.argv[1:]; print('%.2f' % (float(a) / float(b)) if a not in ('', '-') and b not in ('', '-', '0') and float(b) else 'n/a')" "${1%% *}" "${2%% *}"
}

# ratios_by_round OTHER: "engine / OTHER new conn/s, run by run: r1 r2 ..." from the spaces-
# separated rates per round in ${rates[engine]} and ${rates[OTHER]}.
ratios_by_round() {
    local -a ours theirs
    local i runs=""
    read -ra ours <<<"${rates[engine]}"
    read -ra theirs <<<"${rates[$1]}"
    for i in "${!ours[@]}"; do runs="$runs $(ratio "${ours[$i]}" "${theirs[$i]:-}")"; done
    echo "engine / $1 new conn/s, run by run:$runs"
}
