#!/usr/bin/env bash
# Short sessions through a TCP mapping and through the HTTP proxy to nginx: wrk clients that ask once
# and close (Connection: close), and beside them clients that close or reset in the middle of a large
# answer. Afterwards every session the service log shows "Created" also shows "Terminated", and the
# engine's threads and descriptors are back at their idle figures within 10 s.
# SOAK_CONNECTIONS: the wrk sessions per path at least (default 20000; the full soak is 200000).
set -uo pipefail
bin="$BUILD_BIN"
wanted="${SOAK_CONNECTIONS:-20000}"
source "$(dirname "$0")/proxy-peers.sh"
use_scratch
check_name="session soak" check_log="$work/engine.log"
ulimit -n "$(ulimit -Hn)"


descriptors() { ls "/proc/$engine_pid/fd" | wc -l; }
# log_count SERVICE EVENT: lines of that event in the service's log.
log_count() { cat "$work/root/Brackenfold/Data/Logs/$1.log" 2>/dev/null | grep -c -P "\t$2\t" || true; }

# Clients that take part of the big file and then leave: every other one with a reset.
# Usage: leaving_clients PORT REQUEST_TARGET STOPFILE; prints how many left. The first leave
# makes STOPFILE.ready, so the load starts only once the leavers are at work.
leaving_clients() {
    python3 - "$@" <<'PY'
import os, socket, struct, sys, threading
port, target, stop = int(sys.argv[1]), sys.argv[2], sys.argv[3]
request = f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
left = [0]
def client(n):
    while not os.path.exists(stop):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(request)
        got = 0
        while got < 65536:
            chunk = s.recv(16384)
            if not chunk: break
            got += len(chunk)
        n += 1
        if n % 2:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()
        left[0] += 1
        if left[0] == 1: open(stop + ".ready", "w").close()
threads = [threading.Thread(target=client, args=(i,)) for i in range(4)]
for t in threads: t.start()
for t in threads: t.join()
print(left[0])
PY
}

start_nginx 2 16 || exit 1
origin="http://127.0.0.1:$nginx_port"
map_port=$(free_port)
proxy_port=$(free_port)
start_engine_with "$work/root" "$work/engine.log" "" tcp-map "$map_port:$nginx_port" http "$proxy_port" ||
    { fail "no services file"; finish; }
for port in $map_port $proxy_port; do
    wait_listening "$port" 20 "$engine_pid" || { fail "the engine did not listen on $port"; finish; }
done
sleep 1
idle_threads=$(($(proc_field "$engine_pid" Threads) + prefetch_workers))
idle_fds=$(($(descriptors) + prefetch_workers))

# path NAME SERVICE PORT URL BIG_URL
run_path() {
    local name=$1 service=$2 port=$3 url=$4 big=$5 total=0 round=0 requests field value
    rm -f "$work/stop" "$work/stop.ready"
    leaving_clients "$port" "$big" "$work/stop" >"$work/left.$name" &
    local leaver=$!
    # Python starts slowly on a loaded machine: wait for it as long as it runs.
    while [ ! -e "$work/stop.ready" ] && kill -0 $leaver 2>/dev/null; do sleep 0.1; done
    while [ $total -lt "$wanted" ]; do
        round=$((round + 1))
        WRK_CLOSE=1 run_wrk "$work/wrk.$name.$round" 5 64 "127.0.0.1:$port" "$url" --
        requests=$(wrk_field "$work/wrk.$name.$round" requests)
        if [ -z "$requests" ] || [ "$requests" = 0 ]; then
            fail "$name: wrk gave no result: $(cat "$work/wrk.$name.$round")"
            break
        fi
        for field in connect read write timeout status bad_body; do
            value=$(wrk_field "$work/wrk.$name.$round" $field)
            [ "$value" = 0 ] || fail "$name: $value $field errors of $requests requests"
        done
        total=$((total + requests))
    done
    touch "$work/stop"
    wait $leaver
    local left
    left=$(cat "$work/left.$name")
    [ "${left:-0}" -gt 0 ] || fail "$name: no client left mid-transfer"
    kill -0 "$engine_pid" 2>/dev/null || { fail "$name: the engine died"; finish; }

    # Sessions end, and threads and descriptors go back, within 10 s of the load's end.
    local deadline=$((SECONDS + 10)) created terminated threads fds
    while :; do
        created=$(log_count "$service" Created)
        terminated=$(log_count "$service" Terminated)
        threads=$(proc_field "$engine_pid" Threads)
        fds=$(descriptors)
        [ "$created" = "$terminated" ] && [ "$threads" -le "$idle_threads" ] && [ "$fds" -le "$idle_fds" ] && break
        [ $SECONDS -ge $deadline ] && break
        sleep 0.2
    done
    echo "$name: $total sessions by wrk, $left left mid-transfer; log: $created created, $terminated terminated;" \
        "threads $threads (idle $idle_threads), descriptors $fds (idle $idle_fds)"
    [ "$created" -ge "$total" ] || fail "$name: $created sessions logged as created, $total made"
    [ "$created" = "$terminated" ] || fail "$name: $created sessions created, $terminated terminated"
    [ "$threads" -le "$idle_threads" ] || fail "$name: $threads threads 10 s after the load, $idle_threads idle"
    [ "$fds" -le "$idle_fds" ] || fail "$name: $fds descriptors 10 s after the load, $idle_fds idle"
}

run_path mapping "mapping $map_port:$nginx_port" "$map_port" /nocache/page.html /big/file.bin
run_path proxy proxy "$proxy_port" "$origin/nocache/page.html" "$origin/big/file.bin"
finish
