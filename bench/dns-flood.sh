#!/usr/bin/env bash
# Soak: a flood of FLOOD (default 50000) questions, each from a new source port of one LAN client
# (127.0.0.1), to an upstream that leaves them unanswered, through the DNS proxy and then through a
# UDP mapping. Prints the engine's most descriptors during the flood against the bound (its idle
# count, 256 sessions of the one client, up to 32 more ended for new ones and still closing, 8 for
# the probes), its RSS before, at most and 10 s after (a mapping's unanswered sessions wait for
# its idle time-out, 60 s here, so they are still held then), and the slowest answer meanwhile to a
# dig from another client (127.0.0.2) through the DNS proxy (a datagram through the mapping) and to
# a curl through the HTTP proxy (under 1 s wanted), and the datagrams the kernel dropped at the
# service's socket for want of room or filtered as a flood. FLOODERS (default 1) processes share
# the flood; with PIN (a CPU list for taskset, e.g. 0,1) the engine runs on those CPUs only
# (beside `stress-ng --cpu 8` that shows whether the service keeps up when its thread gets little
# of a CPU).
# Usage: bench/dns-flood.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
BUILD_BIN="$PWD/$build/bin"
[ -x "$BUILD_BIN/Brackenfold" ] && [ -x "$BUILD_BIN/engine_WriteServices" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
command -v dig >/dev/null || { echo "missing dig: scripts/install-deps bench" >&2; exit 1; }
flood=${FLOOD:-50000}
source tests/script-helpers.sh
use_scratch

# The upstream: answers questions for names under answered.test (and datagrams starting with
# "ask"), leaves everything else unanswered.
upstream=$(free_port)
python3 - "$upstream" <<'PY' &
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", int(sys.argv[1])))
while True:
    data, sender = s.recvfrom(4096)
    if data.startswith(b"ask"):
        s.sendto(data, sender)
    elif b"\x08answered\x04test\x00" in data and len(data) >= 12:
        end = data.index(b"\x00", 12) + 5
        answer = struct.pack(">HHHHHH", struct.unpack(">H", data[:2])[0], 0x8180, 1, 1, 0, 0)
        answer += data[12:end] + b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + bytes([10, 1, 2, 3])
        s.sendto(answer, sender)
PY
pids+=($!)
origin=$(free_port)
mkdir -p "$work/www" && echo hello >"$work/www/index.html"
(cd "$work/www" && exec python3 -m http.server --bind 127.0.0.1 "$origin" >/dev/null 2>&1) &
pids+=($!)
wait_listening "$origin" 30 || { echo "the origin did not start" >&2; exit 1; }

dns_port=$(free_port)
map_port=$(free_port)
http_port=$(free_port)
start_engine_with "$work/root" "$work/engine.log" "" dns "$dns_port:127.0.0.1:$upstream" \
    udp-map "$map_port:$upstream:60000" http "$http_port:0" || exit 1
wait_listening "$http_port" 20 "$engine_pid" || { cat "$work/engine.log" >&2; exit 1; }
[ -n "${PIN:-}" ] && taskset -a -c -p "$PIN" "$engine_pid" >/dev/null
sleep 1
descriptors() { ls "/proc/$engine_pid/fd" | wc -l; }
rss() { awk '/VmRSS/ { print $2 }' "/proc/$engine_pid/status"; }
# drops PORT: datagrams the kernel dropped at the engine's UDP socket on PORT (its buffer was full).
drops() { awk -v port="$(printf ':%04X' "$1")" 'substr($2, length($2) - 4) == port { n += $NF } END { print n + 0 }' /proc/net/udp; }

# flood PORT COUNT: COUNT datagrams, each from a new socket (a new source port) of 127.0.0.1, from
# FLOODERS processes at once.
flood() {
    local flooders=${FLOODERS:-1} i
    for ((i = 0; i < flooders; i++)); do
        flood_one "$1" $(($2 / flooders)) &
    done
    wait
}
flood_one() {
    python3 - "$1" "$2" <<'PY'
import socket, struct, sys
port, count = int(sys.argv[1]), int(sys.argv[2])
for i in range(count):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    question = struct.pack(">HHHHHH", i & 0xFFFF, 0x0100, 1, 0, 0, 0) + b"\x05flood\x04test\x00\x00\x01\x00\x01"
    s.sendto(question, ("127.0.0.1", port))
    s.close()
PY
}
# probe_dns PORT: the seconds a dig from 127.0.0.2 waited for its answer ("lost" without one).
probe_dns() {
    local out
    out=$(dig -b 127.0.0.2 @127.0.0.1 -p "$1" +tries=1 +time=2 +noall +answer +stats name.answered.test A)
    grep -q "10.1.2.3" <<<"$out" && awk '/Query time:/ { printf "%.3f\n", $4 / 1000 }' <<<"$out" || echo lost
}
# probe_map PORT: the seconds a datagram from 127.0.0.2 through the mapping waited for its answer.
probe_map() {
    python3 - "$1" <<'PY'
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.2", 0))
s.settimeout(2)
start = time.time()
s.sendto(b"ask", ("127.0.0.1", int(sys.argv[1])))
try:
    s.recv(100)
    print("%.3f" % (time.time() - start))
except OSError:
    print("lost")
PY
}
probe_http() {
    curl -s -o /dev/null -w '%{time_total}\n' --max-time 5 -x "http://127.0.0.1:$http_port" \
        "http://127.0.0.1:$origin/index.html" || echo lost
}

# sample OUT: the engine's descriptors and RSS (kB), one line every 50 ms, until killed.
sample() {
    while :; do
        echo "$(descriptors) $(rss)" >>"$1"
        sleep 0.05
    done
}

# run NAME PORT PROBE: one flood through PORT, probing meanwhile.
run() {
    local name=$1 port=$2 probe=$3
    local fds0 rss0 drops0
    fds0=$(descriptors)
    rss0=$(rss)
    drops0=$(drops "$port")
    : >"$work/$name.probes"
    : >"$work/$name.samples"
    sample "$work/$name.samples" &
    local sampler=$!
    local started=$SECONDS
    flood "$port" "$flood" &
    local flooder=$!
    while kill -0 "$flooder" 2>/dev/null; do
        echo "udp $($probe "$port") http $(probe_http)" >>"$work/$name.probes"
    done
    wait "$flooder"
    local took=$((SECONDS - started))
    sleep 10
    kill "$sampler"
    wait "$sampler" 2>/dev/null
    local lost most_fds most_rss slowest_udp slowest_http
    lost=$(grep -c lost "$work/$name.probes")
    most_fds=$(awk '$1 > m { m = $1 } END { print m + 0 }' "$work/$name.samples")
    most_rss=$(awk '$2 > m { m = $2 } END { print m + 0 }' "$work/$name.samples")
    slowest_udp=$(awk '$2 != "lost" && $2 > m { m = $2 } END { print m + 0 }' "$work/$name.probes")
    slowest_http=$(awk '$4 != "lost" && $4 > m { m = $4 } END { print m + 0 }' "$work/$name.probes")
    echo "$name: $flood questions in about $took s; descriptors idle $fds0, at most $most_fds" \
        "(bound $((fds0 + 256 + 32 + 8))), $(descriptors) 10 s after"
    echo "$name: RSS $((rss0 / 1024)) MB before, at most $((most_rss / 1024)) MB, $(($(rss) / 1024)) MB 10 s after"
    echo "$name: $(wc -l <"$work/$name.probes") probes, $lost lost; slowest answer to the other" \
        "client ${slowest_udp} s, through the HTTP proxy ${slowest_http} s"
    echo "$name: $(($(drops "$port") - drops0)) datagrams dropped by the kernel at the service's socket" \
        "(full, or from a flooding address filtered)"
}
run dns "$dns_port" probe_dns
run udp-map "$map_port" probe_map
echo "bound lines logged: $(grep -c 'sessions of 127.0.0.1' "$work/engine.log")"
