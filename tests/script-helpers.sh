# shellcheck shell=bash
# Shell helpers shared by the script tests and the benchmarks: free loopback ports, waiting for a
# listener, a display of its own, what a process and its descendants use, and an engine with the
# services a test wants.

# The scripted clients' shared module (script_client.py) is found from every script.
PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONPATH

# A free loopback port below the range for outgoing connections.
free_port() {
    python3 -c 'import socket,random
while True:
    p = random.randrange(20000, 32000)
    s = socket.socket()
    try: s.bind(("127.0.0.1", p)); print(p); break
    except OSError: pass
    finally: s.close()'
}

# wait_listening PORT [SECONDS [PID]]: until something listens on the TCP port (default 10 s). With
# PID the listener must be that process, and PID ending fails at once: a port free_port gave may be
# taken by a parallel test before PID binds it, and requests to it would reach that stranger. With
# $engine_netns it looks inside that network namespace.
wait_listening() {
    local deadline=$((SECONDS + ${2:-10})) owner=${3:-}
    local ss=(${engine_netns:+ip netns exec "$engine_netns"} ss)
    while [ $SECONDS -lt $deadline ]; do
        if [ -z "$owner" ]; then
            "${ss[@]}" -ltnH "sport = :$1" | grep -q . && return 0
        else
            "${ss[@]}" -ltnpH "sport = :$1" | grep -q "pid=$owner," && return 0
            kill -0 "$owner" 2>/dev/null || return 1
        fi
        sleep 0.05
    done
    [ -z "$owner" ] || echo "port $1 is not $owner's: $("${ss[@]}" -ltnpH "sport = :$1")" >&2
    return 1
}

# start_xvfb FOLDER SIZE: a display of its own (Xvfb picks a free number and tells it), its pid
# added to `pids` and DISPLAY exported; fails when it does not start (its log is FOLDER/xvfb.log).
start_xvfb() {
    exec 5>"$1/display"
    Xvfb -displayfd 5 -screen 0 "$2" -nolisten tcp -ac >"$1/xvfb.log" 2>&1 &
    pids+=($!)
    exec 5>&-
    for _ in $(seq 200); do [ -s "$1/display" ] && break; sleep 0.05; done
    [ -s "$1/display" ] || return 1
    export DISPLAY=":$(head -n 1 "$1/display")"
}

# tree_pids PID...: the processes and all their descendants, in one look at /proc.
tree_pids() {
    python3 - "$@" <<'PY'
import os, sys
parent = {}
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        parent[pid] = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[1]
    except OSError:
        pass
keep = set(sys.argv[1:])
grew = True
while grew:
    grew = False
    for pid, ppid in parent.items():
        if pid not in keep and ppid in keep:
            keep.add(pid)
            grew = True
print(" ".join(sorted(keep)))
PY
}

# tree_usage PID...: "PSS-KiB descriptors CPU-ticks kernel-ticks" of the processes and all their
# descendants (socat has a child per connection, squid its helpers).
tree_usage() {
    python3 - $(tree_pids "$@") <<'PY'
import os, sys
pss = fds = ticks = kernel = 0
for pid in sys.argv[1:]:
    try:
        pss += next(int(l.split()[1]) for l in open(f"/proc/{pid}/smaps_rollup") if l.startswith("Pss:"))
        fds += len(os.listdir(f"/proc/{pid}/fd"))
        fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
        ticks += int(fields[11]) + int(fields[12])
        kernel += int(fields[12])
    except (OSError, StopIteration):
        pass
print(pss, fds, ticks, kernel)
PY
}

# cpu_ticks PID...: the CPU ticks of the processes and all their descendants.
cpu_ticks() { tree_usage "$@" | cut -d" " -f3; }

# fail TEXT counts a failed check; finish ends the script, showing the tail of $check_log on failure
# and naming $check_name on success.
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# engine_threads: the thread count of the engine $engine_pid.
engine_threads() { awk '$1 == "Threads:" { print $2 }' "/proc/$engine_pid/status"; }
# expect_threads_back IDLE: within 10 s the engine is back to IDLE threads, and still runs.
expect_threads_back() {
    local idle=$1 deadline=$((SECONDS + 10))
    while [ "$(engine_threads)" -gt "$idle" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    [ "$(engine_threads)" -le "$idle" ] || fail "$(engine_threads) threads after the hostile clients, $idle before"
    kill -0 "$engine_pid" || fail "the engine died"
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "--- engine log (tail)" >&2
        tail -40 "$check_log" >&2
        exit 1
    fi
    echo "$check_name: all checks passed"
    exit 0
}

# use_scratch: a temporary folder $work and an array $pids of started processes, which are ended and
# removed when the script exits.
use_scratch() {
    work="$(mktemp -d)"
    pids=()
    trap end_scratch EXIT
}
end_scratch() {
    local p i
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -z "${netns:-}" ] || ip netns pids "$netns" 2>/dev/null | xargs -r kill 2>/dev/null
    # Ten seconds to end, then killed: socat's forking UDP server now and then takes a SIGTERM and
    # stays. Only jobs still running are asked, so no pid is signalled after its process was reaped.
    for ((i = 0; i < 100; i++)); do
        [ -z "$(jobs -pr)" ] && break
        sleep 0.1
    done
    for p in $(jobs -pr); do kill -KILL "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -z "${netns:-}" ] || ip netns del "$netns" 2>/dev/null
    rm -rf "$work"
}

# use_own_state: a temporary folder $work holding a state folder $QUOBREL_ROOT and a home $HOME of the
# script's own, and an array $pids for the processes it starts: when the script exits, everything
# it started (and what those started) is killed and the folder is removed.
use_own_state() {
    work="$(mktemp -d)"
    QUOBREL_ROOT="$work/root"
    HOME="$work/home"
    mkdir -m 700 "$QUOBREL_ROOT" "$HOME"
    export QUOBREL_ROOT HOME
    pids=()
    trap end_own_state EXIT
}
end_own_state() {
    local tree
    tree=$(tree_pids $$ | tr ' ' '\n' | grep -vx "$$")
    # shellcheck disable=SC2086
    [ -z "$tree" ] || kill -9 $tree 2>/dev/null
    rm -rf "$work"
}

# own_mounts ARGS...: runs the calling script again, with its arguments, in a mount namespace of its
# own (and a user namespace, for a plain user), so its mounts touch nothing outside; ends the script
# as skipped (77) where none can be made. In the script run again it returns at once.
own_mounts() {
    [ -z "${OWN_MOUNTS:-}" ] || return 0
    local own=(unshare --mount --propagation private)
    [ "$(id -u)" = 0 ] || own=(unshare --user --map-root-user --mount --propagation private)
    "${own[@]}" true 2>/dev/null || { echo "SKIP: no mount namespace of our own"; exit 77; }
    OWN_MOUNTS=1 exec "${own[@]}" "$0" "$@"
}

# need_netns: ends the script as skipped (77) unless it can make network namespaces (root, ip netns).
need_netns() {
    [ "$(id -u)" = 0 ] && ip netns list >/dev/null 2>&1 && return 0
    echo "SKIP: needs root and network namespaces (ip netns) to stand in for a LAN computer"
    exit 77
}
# own_netns: a network namespace of the script's own with loopback up, named in $netns, where the
# well-known ports are free; it goes with the scratch folder (use_scratch first). False when not
# root or namespaces are not permitted: the caller leaves those checks out.
own_netns() {
    [ "$(id -u)" = 0 ] || return 1
    ip netns add "qbns$$" 2>/dev/null || return 1
    netns="qbns$$"
    ip -n "$netns" link set lo up
}
# in_netns COMMAND...: runs the command inside $netns.
in_netns() { ip netns exec "$netns" "$@"; }
# lan_addresses: picks a 10.77.x.0/24 nothing here uses yet for lan_netns, before its namespace is
# made (an address that comes up late): this machine's side is $lan_host_ip. False when none is free.
lan_addresses() {
    local candidate
    lan_prefix=""
    for _ in $(seq 50); do
        candidate="10.77.$((RANDOM % 200 + 20))"
        ip -4 -o addr show | grep -qF " $candidate." || ip -4 route show | grep -qF "$candidate." || {
            lan_prefix=$candidate
            break
        }
    done
    [ -n "$lan_prefix" ] || return 1
    lan_host_ip=$lan_prefix.1
}
# lan_netns [COUNT]: own_netns standing in for a LAN computer, joined to this machine by a veth pair
# on the /24 of lan_addresses (picked now unless it was before): the machine is $lan_host_ip, the
# computer has COUNT addresses (default 2) from .2 up, in $lan_ips, the first two also $lan_ip and
# $lan_ip2. The pair goes with the namespace. False when own_netns or lan_addresses is.
lan_netns() {
    local count=${1:-2} host_if="qbl${$}h" ns_if="qbl${$}n" i
    own_netns || return 1
    [ -n "${lan_prefix:-}" ] || lan_addresses || return 1
    lan_ips=()
    for ((i = 2; i < count + 2; i++)); do lan_ips+=("$lan_prefix.$i"); done
    lan_ip=${lan_ips[0]} lan_ip2=${lan_ips[1]:-}
    ip link add "$host_if" type veth peer name "$ns_if" netns "$netns" &&
        ip addr add "$lan_host_ip/24" dev "$host_if" && ip link set "$host_if" up || return 1
    for i in "${lan_ips[@]}"; do ip -n "$netns" addr add "$i/24" dev "$ns_if" || return 1; done
    ip -n "$netns" link set "$ns_if" up
}
# dhcp_lan TAG SERVER-IP CARDS [CLIENT-IP]: namespaces for a DHCP service and its clients, joined by
# a veth pair "lan": the engine's $srv (SERVER-IP/24) and the computers' $cli (CLIENT-IP/24 when
# given), where CARDS macvlan cards pc1.. with MACs 02:aa:bb:cc:dd:0N each stand for one computer.
# in_srv and in_cli run a command in either. The engine, $cli's processes and both namespaces go
# when the script exits (use_scratch first); ends the script as skipped (77) without namespaces.
dhcp_lan() {
    local n
    srv="qb${1}s$$" cli="qb${1}c$$"
    trap remove_dhcp_lan EXIT
    if ! ip netns add "$srv" 2>/dev/null || ! ip netns add "$cli" 2>/dev/null; then
        echo "SKIP: network namespaces are not permitted here"
        exit 77
    fi
    in_srv ip link add lan type veth peer name lan netns "$cli"
    in_srv ip addr add "$2/24" dev lan
    in_srv ip link set lan up
    in_srv ip link set lo up
    [ -z "${4:-}" ] || in_cli ip addr add "$4/24" dev lan
    in_cli ip link set lan up
    in_cli ip link set lo up
    for ((n = 1; n <= $3; n++)); do
        in_cli ip link add "pc$n" link lan address "02:aa:bb:cc:dd:0$n" type macvlan mode bridge
        in_cli ip link set "pc$n" up
    done
}
in_srv() { ip netns exec "$srv" "$@"; }
in_cli() { ip netns exec "$cli" "$@"; }
remove_dhcp_lan() {
    [ -n "${engine_pid:-}" ] && kill "$engine_pid" 2>/dev/null && wait "$engine_pid" 2>/dev/null
    ip netns pids "$cli" 2>/dev/null | xargs -r kill 2>/dev/null
    ip netns del "$cli" 2>/dev/null
    ip netns del "$srv" 2>/dev/null
    end_scratch
}
# netns_engine ROOT LOG SERVICE...: start_engine_with inside $netns; the engine's pid in
# $netns_engine_pid, $engine_pid left the first engine's.
netns_engine() {
    local first=${engine_pid:-}
    engine_netns=$netns start_engine_with "$1" "$2" "" "${@:3}" || return 1
    netns_engine_pid=$engine_pid
    engine_pid=$first
}

# start_engine_with ROOT LOG CONFIG-PORT SERVICE...: the engine in the state folder ROOT, with a services
# file of the SERVICEs (engine_WriteServices' arguments) and its configuration port on CONFIG-PORT (a
# free one when empty), its output to LOG. With $engine_nofile it runs under that descriptor limit,
# with $engine_netns inside that network namespace.
# Sets $engine_pid and adds it to $pids.
start_engine_with() {
    local root=$1 log=$2 config=$3
    shift 3
    mkdir -p "$root"
    QUOBREL_ROOT=$root "$BUILD_BIN/bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Trevallo\Setup' Port "${config:-$(free_port)}" &&
        QUOBREL_ROOT=$root "$BUILD_BIN/engine_WriteServices" "$@" || return 1
    # shellcheck disable=SC2086 # an empty limit adds no words
    QUOBREL_ROOT=$root ${engine_netns:+ip netns exec $engine_netns} ${engine_nofile:+prlimit --nofile=$engine_nofile} "$BUILD_BIN/Brackenfold" 2>"$log" &
    engine_pid=$!
    pids+=("$engine_pid")
}
