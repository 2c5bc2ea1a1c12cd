#!/usr/bin/env bash
# Soak: idle connections held by the engine. HELD (default 10000) connections that only connected
# through a TCP mapping to an origin that keeps them, and HELD keep-alive browsers through the HTTP
# proxy that each got one answer from an origin that closes after every answer. Prints the engine's
# descriptors per held connection (at most 2.2 wanted), its CPU while they idle (under 1% of a core
# wanted), and the time a normal request through the HTTP proxy takes meanwhile (under 1 s wanted).
# Where the hard descriptor limit cannot hold them all, it says so and holds as many as it allows.
# Usage: bench/idle-held.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
BUILD_BIN="$PWD/$build/bin"
[ -x "$BUILD_BIN/Brackenfold" ] && [ -x "$BUILD_BIN/engine_WriteServices" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
held=${HELD:-10000}
source tests/script-helpers.sh
use_scratch

# The load's own sockets and the engine's: raise what can be raised.
ulimit -Hn $((held * 5 + 4096)) 2>/dev/null || true
ulimit -n "$(ulimit -Hn)"
limit=$(ulimit -Hn)
# The engine keeps 256 in reserve, and some for itself; each idle connection holds 2 at most.
fits=$(((limit - 512) / 4))
if [ "$fits" -lt "$held" ]; then
    echo "note: the hard descriptor limit is $limit: the engine holds $fits of each kind, not $held" >&2
    held=$fits
fi

# Origins: one keeping every connection (the mapping's), one answering HTTP/1.0 and closing.
held_origin=$(free_port)
python3 tests/held-origin.py "$held_origin" &
pids+=($!)
closing_origin=$(free_port)
python3 - "$closing_origin" <<'PY' &
import asyncio, sys
async def answer(reader, writer):
    try:
        await reader.readuntil(b"\r\n\r\n")
        writer.write(b"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")
        await writer.drain()
    except Exception:
        pass
    writer.close()
async def main():
    server = await asyncio.start_server(answer, "127.0.0.1", int(sys.argv[1]), backlog=4096)
    await server.serve_forever()
asyncio.run(main())
PY
pids+=($!)
wait_listening "$held_origin" && wait_listening "$closing_origin" || { echo "origins did not start" >&2; exit 1; }

map_port=$(free_port)
http_port=$(free_port)
engine_nofile="$limit:$limit" start_engine_with "$work/root" "$work/engine.log" "" \
    tcp-map "$map_port:$held_origin:0" http "$http_port:0" || exit 1
wait_listening "$map_port" 20 "$engine_pid" && wait_listening "$http_port" 20 "$engine_pid" ||
    { cat "$work/engine.log" >&2; exit 1; }
sleep 1
descriptors() { ls "/proc/$engine_pid/fd" | wc -l; }
idle_fds=$(descriptors)

# hold MAP_PORT HTTP_PORT ORIGIN COUNT OUT: COUNT connections through the mapping, COUNT keep-alive
# browsers with one answer each; writes "held M H" (how many of each are up) to OUT, keeps them
# until killed.
python3 - "$map_port" "$http_port" "$closing_origin" "$held" "$work/held" <<'PY' &
import selectors, signal, socket, sys, time
map_port, http_port, origin, count, out = *map(int, sys.argv[1:5]), sys.argv[5]
mapped, browsers = [], []
for _ in range(count):
    mapped.append(socket.create_connection(("127.0.0.1", map_port)))
request = ("GET http://127.0.0.1:%d/ HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (origin, origin)).encode()
sel = selectors.DefaultSelector()
pending = {}
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", http_port))
    s.sendall(request)
    s.setblocking(False)
    sel.register(s, selectors.EVENT_READ)
    pending[s] = b""
    browsers.append(s)
answered, deadline = 0, time.time() + 120
while pending and time.time() < deadline:
    for key, _ in sel.select(timeout=1):
        s = key.fileobj
        try:
            data = s.recv(4096)
        except BlockingIOError:
            continue
        pending[s] += data
        if not data or pending[s].endswith(b"\r\n\r\nok"):
            sel.unregister(s)
            answered += pending.pop(s).endswith(b"ok")
open(out, "w").write("held %d %d\n" % (len(mapped), answered))
signal.pause()
PY
holder=$!
pids+=($holder)
for _ in $(seq 600); do grep -q '^held' "$work/held" 2>/dev/null && break; sleep 0.2; done
read -r _ mapped answered <"$work/held" || { echo "the connections were not made" >&2; exit 1; }
sleep 2
fds=$(descriptors)
ticks0=$(cpu_ticks "$engine_pid")
sleep 5
ticks1=$(cpu_ticks "$engine_pid")
cpu=$(python3 -c "print('%.2f' % (($ticks1 - $ticks0) * 100.0 / $(getconf CLK_TCK) / 5))")
request_time=$(curl -s -o /dev/null -w '%{time_total}' --max-time 10 -x "http://127.0.0.1:$http_port" \
    "http://127.0.0.1:$closing_origin/")
waits=$(ss -Htn state close-wait "dport = :$closing_origin" | wc -l)
per=$(python3 -c "print('%.2f' % (($fds - $idle_fds) / float(max(1, $mapped + $answered))))")
echo "held: $mapped through the mapping, $answered keep-alive browsers through the HTTP proxy (of $held each)"
echo "descriptors: $fds (idle $idle_fds), $per per held connection; CLOSE-WAIT towards the origin: $waits"
echo "CPU while idle: ${cpu}% of a core; a request through the HTTP proxy meanwhile: ${request_time} s"
echo "RSS: $(awk '/VmRSS/ { print $2, $3 }' "/proc/$engine_pid/status")"
