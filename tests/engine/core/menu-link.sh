#!/usr/bin/env bash
# The menu link to the monitor program, against a stand-in for the program's listener: connects
# once something listens (a try each tick until then), only the end marker while the splash is up,
# split and merged frames, unknown codes and commands ignored, the menu's items after the splash
# (Properties with the default flag), a frame length of 2 GiB closes the link (and the next tick
# makes a new one), "4 3" stops the engine unless stopping would need the engine's password.
set -uo pipefail
source "$(dirname "$0")/../../script-helpers.sh"
host="$BUILD_BIN/Brackenfold"
bfreg="$BUILD_BIN/bfreg"
use_own_state

engine_key='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
for flag in AutoSetupProxies AutoSetupRTSP AutoSetupDHCP AutoSetupWWW; do
    "$bfreg" set "$engine_key\\Settings" "$flag" 0 >/dev/null
done
"$bfreg" set "$engine_key\\HTTP\\Setup" SpindrelMenuIntegration 1 >/dev/null
link_port=$(free_port)
"$bfreg" set 'HKEY_CURRENT_USER\Software\Quobrel Software\ZRNMonitor\Setup' AppPort "$link_port" >/dev/null

cat >"$work/monitor.py" <<'PY'
import socket, struct, sys, time
# Timed from the engine's start (the epoch seconds before it was started), not from this script's:
# on a loaded machine python itself may start seconds late, when the splash is nearly over.
port, mode, delay, started = int(sys.argv[1]), sys.argv[2], float(sys.argv[3]), float(sys.argv[5])
def frame(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data
def read_msg(conn, timeout=3.0):
    conn.settimeout(timeout)
    data = b""
    try:
        while len(data) < 4:
            got = conn.recv(4 - len(data))
            if not got:
                return None
            data += got
        length = struct.unpack("<I", data)[0]
        body = b""
        while len(body) < length:
            got = conn.recv(length - len(body))
            if not got:
                return None
            body += got
        return body.rstrip(b"\0").decode()
    except socket.timeout:
        return "timeout"
def check(what, got, want):
    print(("ok " if got == want else "FAIL ") + what + ": got %r want %r" % (got, want), flush=True)
time.sleep(max(0, delay - (time.time() - started)))  # nothing listens yet: the engine tries again each tick
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", port))
srv.listen(5)
srv.settimeout(60)  # the engine connects on its first tick after this listens; a loaded machine delays it
conn, _ = srv.accept()
check("greeting on connect", read_msg(conn), "1 Brackenfold")
if mode == "stop":
    conn.sendall(frame("4 3"))
    print("sent 4 3", flush=True)
    check("link after 4 3", read_msg(conn, 10), sys.argv[4] or None)
    sys.exit(0)
def read_items(conn):
    items = []
    while True:
        msg = read_msg(conn)
        items.append(msg)
        if msg in ("5", None, "timeout") or len(items) > 10:
            return items
# The splash lasts 5 s from the engine's start, and the engine started after `started`: an answer
# asked for within 4.5 s of it must be the end marker alone. One asked later, when a loaded machine
# started python or the engine late, tells nothing of the splash and is left unchecked.
def check_splash(what, asked, items):
    if asked - started < 4.5:
        check(what, items, ["5"])
    else:
        print("skipped %s: asked %.1f s after the engine's start" % (what, asked - started), flush=True)
asked = time.time()
conn.sendall(frame("3"))
check_splash("items during the splash", asked, read_items(conn))
whole = frame("1")
conn.sendall(whole[:2]); time.sleep(0.2); conn.sendall(whole[2:5]); time.sleep(0.2); conn.sendall(whole[5:])
check("split frame", read_msg(conn), "1 Brackenfold")
asked = time.time()
conn.sendall(frame("6 0") + frame("4 99") + frame("x") + frame("1") + frame("3"))
check("merged frames, unknown ones ignored", read_msg(conn), "1 Brackenfold")
check_splash("merged items request", asked, read_items(conn))
# Asked again until the splash is over (5 s after the start, later on a loaded machine).
time.sleep(max(0, 5.5 - (time.time() - started)))
while True:
    conn.sendall(frame("3"))
    items = read_items(conn)
    if items != ["5"] or time.time() - started > 30:
        break
    time.sleep(0.5)
check("items after the splash", items, ["2 2 4096 &Properties...", "2 -1335 2048 ", "2 6 0 Cancel P&refetch Requests",
                                         "2 7 0 Cancel &Scheduled Requests", "2 -1335 2048 ",
                                         "2 3 0 S&hut Down Brackenfold", "5"])
conn.sendall(struct.pack("<I", 0x80000000) + b"xxxx")
check("2 GiB length closes the link", read_msg(conn), None)
conn2, _ = srv.accept()
check("a new link on a later tick", read_msg(conn2), "1 Brackenfold")
conn2.sendall(frame("4 3"))
check("4 3 needing a password is refused", read_msg(conn2, 2), "timeout")
PY

start_engine() {  # start_engine LOG
    "$host" 2>"$1" &
    engine=$!
    pids+=("$engine")
}
wait_exit() {  # wait_exit PID SECONDS: sets $code
    local deadline=$((SECONDS + $2))
    code=timeout
    while [ $SECONDS -lt $deadline ]; do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            code=$?
            return
        fi
        sleep 0.1
    done
}

# 1. With the engine's login set (and AskPasswordAtShutDown on by default) nobody can type the
#    password: "4 3" is refused and logged.
"$bfreg" set "$engine_key\\Trevallo\\Setup" Port "$(free_port)" >/dev/null
"$bfreg" set "$engine_key\\Login" UserID admin >/dev/null
python3 "$work/monitor.py" "$link_port" full 1.5 "" "$(date +%s.%N)" >"$work/monitor1.out" 2>&1 &
monitor=$!
start_engine "$work/engine1.log"
wait "$monitor"
grep '^FAIL' "$work/monitor1.out" && fail "menu link: see above"
grep -q '^ok 4 3 needing' "$work/monitor1.out" || fail "menu link run ended early: $(cat "$work/monitor1.out")"
kill -0 "$engine" 2>/dev/null || fail "the engine stopped on a 4 3 that needed its password"
grep -q "Refused a shutdown from the monitor program" "$work/engine1.log" || fail "the refusal was not logged"
kill -TERM "$engine"
wait_exit "$engine" 20

# 2. Without a login "4 3" stops the engine.
"$bfreg" delete "$engine_key\\Login" UserID >/dev/null
"$bfreg" set "$engine_key\\Trevallo\\Setup" Port "$(free_port)" >/dev/null
python3 "$work/monitor.py" "$link_port" stop 0 "" "$(date +%s.%N)" >"$work/monitor2.out" 2>&1 &
monitor=$!
start_engine "$work/engine2.log"
wait_exit "$engine" 20
[ "$code" = 0 ] || fail "4 3 did not stop the engine (exit $code): $(tail -5 "$work/engine2.log")"
wait "$monitor"
grep '^FAIL' "$work/monitor2.out" && fail "menu link stop: see above"

if [ "$failures" -gt 0 ]; then
    echo "engine 1:"; cat "$work/engine1.log"; echo "monitor 1:"; cat "$work/monitor1.out"
    exit 1
fi
echo "menu link: all checks passed"
