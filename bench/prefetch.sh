#!/usr/bin/env bash
# Links loaded ahead: a browser reads an index page of 20 links for a while, then follows every
# link in turn, one request per connection, through the engine with prefetching on, the engine with
# it off (PrecacheDepth 0) and squid, each in front of a python3 origin that takes 200 ms per page
# and logs its requests. Every round gives each proxy pages of its own (cold caches). Rounds
# alternate the proxies; each prints the follow-ups' time and the origin's requests, and the summary
# gives the ratios round by round: off / on and squid / on time (aim 5 or more), origin requests
# with prefetching per page asked (aim at most 1).
# Usage: bench/prefetch.sh [BUILD_DIR] [ROUNDS] [READ_SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
rounds="${2:-3}"
read_s="${3:-4}"
bin="$build/bin"
[ -x "$bin/Brackenfold" ] && [ -x "$bin/bfreg" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
for p in squid curl python3 taskset; do
    command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }
done

LINKS=20 IDLE_MS=1000
source tests/engine/http/proxy-peers.sh
source bench/pinning.sh
use_scratch

log="$work/origin.log"
: >"$log"
origin_port=$(free_port)
python3 bench/prefetch-origin.py "$origin_port" "$log" 0.2 $LINKS 2>"$work/origin.err" &
origin_pid=$!
pids+=("$origin_pid")
wait_listening "$origin_port" 30 "$origin_pid"
pin "$ORIGIN_CPUS" "$origin_pid"

# Both engines count as idle after IDLE_MS; the second never prefetches.
base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
declare -A port_of
for kind in on off; do
    root="$work/engine-$kind"
    mkdir -p "$root"
    QUOBREL_ROOT="$root" "$bin/bfreg" set "$base\\HTTP Prefetch" OkayToPrefetchAfter $IDLE_MS
    [ $kind = off ] && QUOBREL_ROOT="$root" "$bin/bfreg" set "$base\\HTTP Prefetch" PrecacheDepth 0
    start_engine "$root" || { echo "the engine ($kind) did not start" >&2; exit 1; }
    pin "$PROXY_CPUS" "$engine_pid"
    port_of[$kind]=$engine_port
done

squid_port=$(free_port)
mkdir -p "$work/squid" && chmod 777 "$work/squid"
cat >"$work/squid/squid.conf" <<EOC
http_port 127.0.0.1:$squid_port
http_access allow all
pid_filename $work/squid/squid.pid
cache_log $work/squid/cache.log
access_log none
coredump_dir $work/squid
cache_mem 64 MB
maximum_object_size_in_memory 1 MB
pinger_enable off
netdb_filename none
shutdown_lifetime 1 second
EOC
squid -N -f "$work/squid/squid.conf" 2>"$work/squid/stderr" &
squid_pid=$!
pids+=("$squid_pid")
wait_listening "$squid_port" 20
pin "$PROXY_CPUS" "$squid_pid"
port_of[squid]=$squid_port

get() { taskset -c "$LOAD_CPUS" curl -sf --max-time 30 -x "http://127.0.0.1:$1" -o /dev/null "$2"; }
# follow PORT URL...: each URL in turn through the proxy, one connection each, as a browser that
# follows links would; prints the seconds the lot took.
follow() {
    taskset -c "$LOAD_CPUS" python3 - "$@" <<'EOP'
import socket, sys, time
port, urls = int(sys.argv[1]), sys.argv[2:]
start = time.monotonic()
for url in urls:
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(("GET %s HTTP/1.0\r\nHost: %s\r\n\r\n" % (url, url.split("/")[2])).encode())
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
        if not answer.startswith((b"HTTP/1.0 200", b"HTTP/1.1 200")):
            sys.exit("%s: %r" % (url, answer[:100]))
print("%.3f" % (time.monotonic() - start))
EOP
}

# round R KIND: the index, the reading time, then every link; prints "seconds origin-requests".
round() {
    local folder="http://127.0.0.1:$origin_port/r$1-$2" port=${port_of[$2]} n seconds urls=""
    get "$port" "$folder/index.html"
    sleep "$read_s"
    for n in $(seq 1 $LINKS); do urls="$urls $folder/page$n.html"; done
    # shellcheck disable=SC2086
    seconds=$(follow "$port" $urls)
    sleep 0.5
    echo "$seconds $(grep -c "^/r$1-$2/" "$log")"
}

declare -A times hits
for r in $(seq 1 "$rounds"); do
    for kind in on off squid; do
        read -r seconds requests <<<"$(round "$r" $kind)"
        echo "round $r $kind: $LINKS follow-ups in ${seconds}s, $requests origin requests for $((LINKS + 1)) pages"
        times[$kind]="${times[$kind]:-} $seconds"
        hits[$kind]="${hits[$kind]:-} $requests"
    done
done

echo "--- round by round (reading ${read_s}s, idle after ${IDLE_MS}ms)"
read -ra on_t <<<"${times[on]}"
read -ra off_t <<<"${times[off]}"
read -ra squid_t <<<"${times[squid]}"
read -ra on_h <<<"${hits[on]}"
line_off="follow-ups, off / on time:" line_squid="follow-ups, squid / on time:" line_hits="origin requests per page, on:"
for i in "${!on_t[@]}"; do
    line_off="$line_off $(ratio "${off_t[$i]}" "${on_t[$i]}")"
    line_squid="$line_squid $(ratio "${squid_t[$i]}" "${on_t[$i]}")"
    line_hits="$line_hits $(ratio "${on_h[$i]}" $((LINKS + 1)))"
done
echo "$line_off"
echo "$line_squid"
echo "$line_hits"
