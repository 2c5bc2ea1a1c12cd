#!/usr/bin/env bash
# One service flooded with idle clients holds no more than its share of the engine's descriptors.
# With a limit of 512 (256 for sessions, 192 of them for any one service), a mapping held by 200 idle
# clients stops accepting with one line naming its port, while another mapping and the configuration
# port go on answering; once the clients go, the flooded mapping answers again.
set -uo pipefail
source "$(dirname "$0")/../../script-helpers.sh"
use_scratch
check_name="flooded service"
check_log="$work/engine.log"

origin=$(free_port)
python3 "$(dirname "$0")/../../held-origin.py" "$origin" echo &
pids+=($!)
# As long as it runs: a loaded machine starts python slowly.
wait_listening "$origin" 60 $! || { echo "FAIL: the origin did not start" >&2; exit 1; }

# answer PORT: "echo" when bytes sent through the mapping come back, "login" when the port is the
# configuration port and logs in, else "silent"; within 10 s (a loaded machine is slow, but a
# service that waits for the flood to end never answers while it lasts).
cat >"$work/answer.py" <<'PY'
import socket, struct, sys
port, config = int(sys.argv[1]), len(sys.argv) > 2
def frame(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data
try:
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.sendall(frame("42 test") + frame("43 test") if config else b"ping")
    data = b""
    while not (b"36 1 + 1" in data if config else data == b"ping"):
        got = s.recv(4096)
        if not got:
            break
        data += got
    print(("login" if config else "echo") if data else "silent")
except OSError:
    print("silent")
PY
answer() { python3 "$work/answer.py" "$@"; }

config=$(free_port) flooded=$(free_port) other=$(free_port)
engine_nofile="512:512" start_engine_with "$work/root" "$check_log" "$config" \
    tcp-map "$flooded:$origin" tcp-map "$other:$origin"
for port in "$flooded" "$other" "$config"; do
    wait_listening "$port" 60 "$engine_pid" || { fail "the engine did not listen on $port"; finish; }
done

# 200 idle clients of the flooded mapping, held until the holder is ended.
python3 - "$flooded" "$work/opened" <<'PY' &
import socket, sys, time
socks = [socket.create_connection(("127.0.0.1", int(sys.argv[1]))) for _ in range(200)]
open(sys.argv[2], "w").write("open\n")
time.sleep(3600)
PY
holder=$!
pids+=("$holder")
stopped="Port $flooded: Sessions hold"
deadline=$((SECONDS + 120))
until grep -q "$stopped" "$check_log" && [ -s "$work/opened" ]; do
    [ $SECONDS -lt $deadline ] && kill -0 "$holder" 2>/dev/null || break
    sleep 0.2
done
grep -q "$stopped" "$check_log" || fail "no line when the flooded mapping reached its share"

# While the flood holds: the other mapping serves several clients at once, the configuration port
# logs in, and the flooded mapping has no more sessions for a new client.
others=()
for i in 1 2 3 4 5 6 7 8; do
    answer "$other" >"$work/other.$i" &
    others+=($!)
done
[ "$(answer "$config" config)" = login ] || fail "the configuration port did not answer during the flood"
wait "${others[@]}"
for i in 1 2 3 4 5 6 7 8; do
    [ "$(cat "$work/other.$i")" = echo ] || fail "client $i of the other mapping: $(cat "$work/other.$i")"
done
[ "$(grep -c "$stopped" "$check_log")" = 1 ] || fail "more than one line for the share reached"

# The flood ends: the clients that waited in the backlog are taken and end too, and the flooded
# mapping answers again.
kill "$holder"
wait "$holder" 2>/dev/null
[ "$(answer "$flooded")" = echo ] || fail "the flooded mapping did not answer after the flood"
grep -q "Port $flooded: Sessions ended: connections are accepted again" "$check_log" ||
    fail "no line when the flooded mapping accepted again"
finish
