#!/usr/bin/env bash
# Idle connections through a TCP mapping with an idle time-out, under the host:
# - IDLE_CONNECTIONS (default 10000, fewer when the hard descriptor limit cannot be raised to hold
#   them) are all held at once and each ends on its time-out, the engine's threads and descriptors
#   back to idle after (bench/idle-held.sh measures the CPU they cost while they wait);
# - with a hard descriptor limit of 512 the listener stops accepting once only the reserve is left
#   (one log line), clients wait in the backlog, and it accepts again when sessions end (one line).
set -uo pipefail
bin="$BUILD_BIN"
count="${IDLE_CONNECTIONS:-10000}"
source "$(dirname "$0")/../../script-helpers.sh"
use_scratch


# An origin that keeps every connection until its client goes.
origin=$(free_port)
python3 "$(dirname "$0")/../../held-origin.py" "$origin" &
pids+=($!)
wait_listening "$origin" 60 $! || { echo "FAIL: the origin did not start" >&2; exit 1; }

# hold PORT COUNT OUT: opens COUNT connections, writes "open" to OUT, then "ended N" with how many
# the engine ended within 90 s, and leaves. While they open, a byte on each of those open every
# second keeps them from idling: on a loaded machine opening them all may take longer than the
# time-out, and the first must not end before the last is up.
hold() {
    python3 - "$@" <<'PY'
import selectors, socket, sys, time
port, count, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
socks = []
def touch():
    for s in socks:
        try:
            s.send(b".")
        except OSError:
            pass  # one the engine has ended already
touched = time.time()
for _ in range(count):
    s = socket.socket()
    s.connect(("127.0.0.1", port))
    socks.append(s)
    if time.time() - touched > 1:
        touch()
        touched = time.time()
touch()
open(out, "a").write("open\n")
sel = selectors.DefaultSelector()
for s in socks:
    sel.register(s, selectors.EVENT_READ)
ended, deadline = 0, time.time() + 90
while ended < count and time.time() < deadline:
    for key, _ in sel.select(timeout=1):
        sel.unregister(key.fileobj)
        ended += 1
open(out, "a").write(f"ended {ended}\n")
PY
}
# await FILE WORD SECONDS: until FILE has a line starting with WORD; prints that line's second field.
await() {
    local deadline=$((SECONDS + $3))
    until grep -q "^$2" "$1" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
    awk -v w="$2" '$1 == w { print $2 }' "$1"
}

# start_engine NAME LIMIT IDLE_MS: the host with one mapping to the origin and that idle time-out,
# with at most LIMIT descriptors; sets $engine_pid and $map_port.
start_engine() {
    map_port=$(free_port)
    engine_nofile="$2:$2" start_engine_with "$work/$1" "$work/$1.log" "" tcp-map "$map_port:$origin:$3"
    wait_listening "$map_port" 20 "$engine_pid"
}
descriptors() { ls "/proc/$engine_pid/fd" | wc -l; }

# --- Many idle connections, held and ended by the time-out. Each idle session holds 2 descriptors;
# the engine keeps 256 in reserve, and one service holds at most three quarters of the rest.
hard=$(ulimit -Hn)
ulimit -Hn $((count * 8 / 3 + 512)) 2>/dev/null || ulimit -Hn $(cat /proc/sys/fs/nr_open) 2>/dev/null || true
ulimit -n "$(ulimit -Hn)"
limit=$(ulimit -Hn)
fits=$(((limit - 512) * 3 / 8))
if [ "$fits" -lt "$count" ]; then
    echo "note: a hard descriptor limit of $limit holds $fits sessions, not $count" >&2
    count=$fits
fi
# Long enough for all of them to be up, on a loaded machine too, before the first ends.
start_engine many "$limit" 30000 || { fail "the engine did not listen"; exit 1; }
sleep 1
idle_threads=$(engine_threads)
idle_fds=$(descriptors)
hold "$map_port" "$count" "$work/many.hold" &
holder=$!
await "$work/many.hold" open 60 >/dev/null || { fail "$count connections could not be opened"; exit 1; }
# Held: each has its session, with a descriptor to the client and one to the origin, all of them
# on a few loop threads (no more than the CPUs).
deadline=$((SECONDS + 25))
while [ "$(descriptors)" -lt $((idle_fds + 2 * count)) ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
fds=$(descriptors)
[ "$fds" -ge $((idle_fds + 2 * count)) ] || fail "$fds engine descriptors for $count held connections"
threads=$(engine_threads)
[ "$threads" -le $((idle_threads + $(nproc))) ] || fail "$threads engine threads for $count held connections"
ended=$(await "$work/many.hold" ended 100)
[ "${ended:-0}" = "$count" ] || fail "${ended:-0} of $count idle connections ended on their time-out"
wait $holder
deadline=$((SECONDS + 10))
while :; do
    threads=$(engine_threads)
    fds=$(descriptors)
    [ "$threads" -le "$idle_threads" ] && [ "$fds" -le "$idle_fds" ] && break
    [ $SECONDS -lt $deadline ] || break
    sleep 0.2
done
echo "many: $count held, ${ended:-0} ended;" \
    "threads $threads (idle $idle_threads), descriptors $fds (idle $idle_fds)"
[ "$threads" -le "$idle_threads" ] || fail "$threads threads after the time-outs, $idle_threads idle"
[ "$fds" -le "$idle_fds" ] || fail "$fds descriptors after the time-outs, $idle_fds idle"
kill "$engine_pid"

# --- The descriptors' reserve: 512 allow one service (512 - 256) * 3 / 4 / 2 = 96 sessions.
start_engine reserve 512 6000 || { fail "the engine did not listen"; exit 1; }
sleep 1
idle_threads=$(engine_threads)
hold "$map_port" 150 "$work/reserve.hold" &
holder=$!
await "$work/reserve.hold" open 30 >/dev/null || fail "150 connections could not be opened"
await "$work/reserve.log" ".*no more connections are accepted" 30 >/dev/null ||
    fail "no log line when the reserve was reached"
threads=$(engine_threads)
[ "$threads" -le $((idle_threads + $(nproc))) ] || fail "$threads threads with 512 descriptors"
# The first sessions end on their time-out; those in the backlog are then served.
ended=$(await "$work/reserve.hold" ended 100)
echo "reserve: $threads threads while 150 connections came; ${ended:-0} of them ended on time-outs"
[ "${ended:-0}" = 150 ] || fail "${ended:-0} of 150 connections served and ended"
grep -q "connections are accepted again" "$work/reserve.log" || fail "no log line when accepting went on"
# One line for each stop and each resume, not one for each client that waited.
stops=$(grep -c "no more connections are accepted" "$work/reserve.log")
resumes=$(grep -c "connections are accepted again" "$work/reserve.log")
[ $((stops - resumes)) -ge 0 ] && [ $((stops - resumes)) -le 1 ] && [ "$stops" -le 10 ] ||
    fail "$stops stops and $resumes resumes logged"
wait $holder

[ $failures -eq 0 ] || exit 1
echo "idle mappings: all checks passed"
