#!/usr/bin/env bash
# One client floods the DNS proxy with questions, each from a new source port, from several processes
# at once (as a hostile computer would), at an engine on two CPUs; another client's lookups of a
# table of names are all answered meanwhile, each at its first try. The flood's own datagrams may
# be dropped, the other client's must not be.
set -uo pipefail
source "$(dirname "$0")/../../script-helpers.sh"
use_scratch
check_name="flooded DNS proxy"
check_log="$work/engine.log"
command -v dig >/dev/null || { echo "SKIP: no dig" >&2; exit 77; }

# The upstream: answers names under answered.test with 10.1.2.<length of the first label>, leaves
# everything else unanswered.
upstream=$(free_port)
python3 - "$upstream" <<'PY' &
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
s.bind(("127.0.0.1", int(sys.argv[1])))
while True:
    data, sender = s.recvfrom(4096)
    if b"\x08answered\x04test\x00" in data and len(data) >= 13:
        end = data.index(b"\x00", 12) + 5
        answer = struct.pack(">HHHHHH", struct.unpack(">H", data[:2])[0], 0x8180, 1, 1, 0, 0)
        answer += data[12:end] + b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + bytes([10, 1, 2, data[12]])
        s.sendto(answer, sender)
PY
pids+=($!)

dns=$(free_port)
start_engine_with "$work/root" "$check_log" "" dns "$dns:127.0.0.1:$upstream" || exit 1
# On two CPUs, as a small gateway: the flood then outruns a service that reads one datagram at a time.
taskset -a -c -p 0,1 "$engine_pid" >/dev/null 2>&1
# A datagram service shows no listener to wait for: the engine is up once it answers.
deadline=$((SECONDS + 60))
until dig -b 127.0.0.2 @127.0.0.1 -p "$dns" +tries=1 +time=1 +short ready.answered.test A | grep -q 10.1.2.5; do
    [ $SECONDS -lt $deadline ] && kill -0 "$engine_pid" 2>/dev/null || { fail "the DNS proxy did not answer"; finish; }
done

# The flood: FLOODERS processes of 127.0.0.1, each sending until told to stop, every question from a
# new socket.
cat >"$work/flood.py" <<'PY'
import os, socket, struct, sys
port, stop = int(sys.argv[1]), sys.argv[2]
question = struct.pack(">HHHHHH", 7, 0x0100, 1, 0, 0, 0) + b"\x05flood\x04test\x00\x00\x01\x00\x01"
while not os.path.exists(stop):
    for _ in range(1000):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.sendto(question, ("127.0.0.1", port))
        s.close()
PY
for _ in $(seq "${FLOODERS:-6}"); do
    python3 "$work/flood.py" "$dns" "$work/stop" &
    pids+=($!)
done
sleep 2

# The other client's lookups, one after another while the flood goes on: each name's own answer,
# at the first try.
names=(a bb ccc dddd eeeee ffffff ggggggg hhhhhhhh iiiiiiiii jjjjjjjjjj)
for round in 1 2; do
    for name in "${names[@]}"; do
        got=$(dig -b 127.0.0.2 @127.0.0.1 -p "$dns" +tries=1 +time=5 +short "$name.answered.test" A)
        [ "$got" = "10.1.2.${#name}" ] || fail "round $round: $name.answered.test during the flood: '${got:-no answer}'"
    done
done
touch "$work/stop"
kill -0 "$engine_pid" 2>/dev/null || fail "the engine ended"
# Where the flood went: datagrams the system dropped at the socket (a full one, or filtered).
drops() { awk -v port="$(printf ':%04X' "$1")" 'substr($2, length($2) - 4) == port { n += $NF } END { print n + 0 }' /proc/net/udp; }
echo "dropped at the socket (filtered or for want of room): $(drops "$dns") at the DNS proxy, $(drops "$upstream") at the upstream" >&2
finish
