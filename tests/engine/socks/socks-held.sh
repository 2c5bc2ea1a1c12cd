#!/usr/bin/env bash
# HELD (default 2000) SOCKS 5 connections through the proxy to one origin, all held at once and
# then released: each is relayed while held, and afterwards the engine is back to the threads and
# descriptors it had before.
set -uo pipefail
count="${HELD:-2000}"
source "$(dirname "$0")/../../script-helpers.sh"
use_scratch
check_name="SOCKS connections held"
check_log="$work/engine.log"
ulimit -n "$(ulimit -Hn)" 2>/dev/null
[ "$(ulimit -n)" -ge $((count + 100)) ] && [ "$(ulimit -Hn)" -ge $((count * 7 + 1024)) ] || { echo "SKIP: $(ulimit -n) descriptors hold no $count clients"; exit 77; }

# An origin that answers each connection's bytes with the same bytes.
origin=$(free_port)
python3 "$(dirname "$0")/../../held-origin.py" "$origin" echo &
pids+=($!)
wait_listening "$origin" 60 $! || { fail "the origin did not start"; finish; }

socks=$(free_port)
# Each session may take 7 descriptors; the engine keeps a reserve beyond them.
engine_nofile=$((count * 7 + 1024)) start_engine_with "$work/state" "$check_log" "" socks "$socks" ||
    { fail "services file"; finish; }
wait_listening "$socks" 20 "$engine_pid" || { fail "the engine does not listen"; finish; }

descriptors() { ls "/proc/$engine_pid/fd" | wc -l; }
# settle: the lowest of the threads and descriptors, once they stop falling (at most 20 s).
settle() {
    local t d deadline=$((SECONDS + 20)) last=""
    while [ $SECONDS -lt $deadline ]; do
        t=$(engine_threads) d=$(descriptors)
        [ "$t $d" = "$last" ] && break
        last="$t $d"
        sleep 1
    done
    echo "$last"
}

# hold COUNT: opens COUNT SOCKS 5 connections to the origin, checks each relays, prints "held N",
# waits for a line on its input, then closes them all. The program is an argument, not the input,
# which stays free for that line.
hold_program=$(cat <<'PY'
import socket, struct, sys
socks, origin, count = (int(a) for a in sys.argv[1:4])
held = []
for i in range(count):
    s = socket.create_connection(("127.0.0.1", socks), timeout=20)
    s.sendall(b"\x05\x01\x00\x05\x01\x00\x01\x7f\x00\x00\x01" + struct.pack(">H", origin))
    reply = b""
    while len(reply) < 12:
        got = s.recv(12 - len(reply))
        if not got:
            break
        reply += got
    if reply[:4] != b"\x05\x00\x05\x00":
        break
    held.append(s)
for i, s in enumerate(held):
    s.sendall(b"%d" % i)
ok = sum(1 for i, s in enumerate(held) if s.recv(16) == b"%d" % i)
print("held", ok, flush=True)
sys.stdin.readline()
for s in held:
    s.close()
PY
)
hold() { python3 -c "$hold_program" "$socks" "$origin" "$1"; }

# One round first: the loops and pools the engine keeps are made.
echo | hold 20 >/dev/null
read -r idle_threads idle_fds <<<"$(settle)"
coproc HOLDER { hold "$count"; }
read -r word got <&"${HOLDER[0]}"
[ "$word $got" = "held $count" ] || fail "held and relayed: '$word $got' of $count"
busy_fds=$(descriptors)
[ "$busy_fds" -ge $((idle_fds + count)) ] || fail "$busy_fds descriptors with $count clients held"
[ -n "${HOLDER[1]:-}" ] && echo >&"${HOLDER[1]}"
wait "${HOLDER_PID:-}" 2>/dev/null
# Back within 10 s: a loop ends 3 s after its last connection, and not all end at once, so values
# that hold for a second may still fall.
deadline=$((SECONDS + 10))
while threads=$(engine_threads) fds=$(descriptors) && [ $SECONDS -lt $deadline ] &&
    { [ "$threads" -gt "$idle_threads" ] || [ "$fds" -gt "$idle_fds" ]; }; do sleep 0.2; done
[ "$threads" -le "$idle_threads" ] || fail "$threads threads after release, $idle_threads before"
[ "$fds" -le "$idle_fds" ] || fail "$fds descriptors after release, $idle_fds before"
kill -0 "$engine_pid" 2>/dev/null || fail "the engine ended"
finish
