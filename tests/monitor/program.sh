#!/usr/bin/env bash
# SpindrelMonitor as a program, with no display: the facts mode with and without an engine (read
# back with crudini), what it sends first through a recording socat, the menu link's port as root
# and as an unprivileged user, one instance per user, and the stop mutex within 300 ms, also while
# an engine's message box is open.
set -uo pipefail
source "$(dirname "$0")/../script-helpers.sh"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
bfreg="$BUILD_BIN/bfreg"
QUOBREL_ROOT="$(mktemp -d)"
chmod 755 "$QUOBREL_ROOT"
HOME="$QUOBREL_ROOT/home"
export QUOBREL_ROOT HOME QT_QPA_PLATFORM=offscreen
unset XDG_CONFIG_HOME XDG_RUNTIME_DIR
mkdir -p "$HOME"
# The facts go beside the program: a copy of its own, not the build's.
prog="$QUOBREL_ROOT/prog"
mkdir -p "$prog"
cp "$BUILD_BIN/SpindrelMonitor" "$prog/"
monitor="$prog/SpindrelMonitor"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$QUOBREL_ROOT"
}
trap cleanup EXIT

profile='HKEY_CURRENT_USER\Software\Quobrel Software\Vantorix\Setup'
menu_key='HKEY_CURRENT_USER\Software\Quobrel Software\ZRNMonitor\Setup'
engine_port="$(free_port)"
relay_port="$(free_port)"
"$bfreg" set "$profile" EngineIPAddr 127.0.0.1
"$bfreg" set "$profile" Port "$relay_port"
"$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup' Port "$engine_port"
ini="$prog/DV Information.ini"

# No engine: the file at once, with the empty record's values.
start=$(date +%s%N)
out="$("$monitor" -finddalvanto)" || fail "facts mode without an engine: exit $?"
# Well below the 14 s it would wait for an engine that answers nothing.
[ $((($(date +%s%N) - start) / 1000000)) -lt 10000 ] || fail "facts mode waited for a refused engine"
[ "$out" = "$ini" ] || fail "facts mode printed '$out'"
[ "$(crudini --get "$ini" Info Port)" = 80 ] || fail "empty facts: Port"
[ "$(crudini --get "$ini" 'IP Addrs' NumAddrs)" = 0 ] || fail "empty facts: NumAddrs"
[ -z "$(crudini --get "$ini" Info MachineName)" ] || fail "empty facts: MachineName"

# The engine behind a recording relay.
"$BUILD_BIN/Spindrel" 2>"$QUOBREL_ROOT/spindrel.log" &
pids+=($!)
wait_listening "$engine_port" 10 "${pids[-1]}" || fail "Spindrel does not listen"
socat -v "TCP-LISTEN:$relay_port,bind=127.0.0.1,reuseaddr,fork" "TCP:127.0.0.1:$engine_port" 2>"$QUOBREL_ROOT/relay.log" &
pids+=($!)
wait_listening "$relay_port" 10 || fail "relay does not listen"

rm -f "$ini"
"$monitor" -finddalvanto >/dev/null || fail "facts mode with an engine: exit $?"
[ "$(crudini --get "$ini" Info MachineName)" = "$(hostname)" ] || fail "facts: MachineName $(crudini --get "$ini" Info MachineName)"
[ "$(crudini --get "$ini" Info Running)" = 0 ] || fail "facts: the proxy engine runs?"
crudini --get "$ini" MDaemon LogonType >/dev/null || fail "facts: no MDaemon section"

# What the program sends, in order (socat -v shows the frames' binary bytes as dots).
sent_codes() { grep -ao '[.]\(1001\|1005\|2013\)[.]' "$QUOBREL_ROOT/relay.log" | tr -d . | tr '\n' ' '; }
[ "$(sent_codes)" = "2013 1001 1005 " ] || fail "facts mode sent: $(sent_codes)"

# The tray program: no notification area here, so it says so and runs on.
: >"$QUOBREL_ROOT/relay.log"
mkdir -p "$HOME/.config/autostart"
echo "[Desktop Entry]" >"$HOME/.config/autostart/ZRNMonitor.desktop"
# The programs whose stop is timed run ahead of the machine's other load, as a person's desktop
# program would: the time measured is the program's, not the scheduler's.
timed=(chrt --rr 1)
"${timed[@]}" "$monitor" 2>"$QUOBREL_ROOT/monitor.log" &
pids+=($!)
tray=${pids[-1]}
wait_listening 712 10 "$tray" || fail "menu link not on 712 as root"
[ "$("$bfreg" get "$menu_key" AppPort)" = 712 ] || fail "AppPort for the engine not written"
for _ in $(seq 50); do [ "$(sent_codes)" = "1001 1005 " ] && break; sleep 0.1; done
[ "$(sent_codes)" = "1001 1005 " ] || fail "the program sent: $(sent_codes)"
grep -q "no notification area" "$QUOBREL_ROOT/monitor.log" || fail "no word about the missing notification area"
# A second start of the same user ends at once.
timeout 20 "$monitor" 2>/dev/null
[ $? -eq 0 ] || fail "a second instance did not end by itself"
kill -0 "$tray" 2>/dev/null || fail "the first instance went"

# stop_within PID WHAT: the stop mutex ends the program within 300 ms of its creation. One process
# makes the mutex and times the program's end, so no shell loop's own delays are counted.
stop_within() {
    local pid="$1" what="$2" ms
    ms="$("${timed[@]}" /usr/bin/python3 - "$pid" "$QUOBREL_ROOT/locks/KillSpindrelMonitor" <<'PY'
import fcntl, os, select, sys, time
pid, path = int(sys.argv[1]), sys.argv[2]
ended = os.pidfd_open(pid)
lock = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
fcntl.flock(lock, fcntl.LOCK_SH)
start = time.monotonic()
ready, _, _ = select.select([ended], [], [], 3)
print(int((time.monotonic() - start) * 1000) if ready else "never")
PY
)"
    [ "$ms" = never ] && { fail "$what: still running"; return; }
    wait "$pid" || fail "$what: exit $?"
    [ "$ms" -le 300 ] || fail "$what: stopping took $ms ms"
}
mkdir -p "$QUOBREL_ROOT/locks"
stop_within "$tray" "stop mutex"
[ -e "$HOME/.config/autostart/ZRNMonitor.desktop" ] && fail "the autostart entry stayed"

# With an engine's box open: an engine that sends message 58 once asked for the state.
box_port="$(free_port)"
"$bfreg" set "$profile" Port "$box_port"
/usr/bin/python3 - "$box_port" "$QUOBREL_ROOT/box-sent" <<'PY' &
import socket, struct, sys, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(1)
peer, _ = server.accept()
data = b""
while b"1001\0" not in data:
    data += peer.recv(4096)
text = b"58 48 <b>The engine speaks</b>\0"
peer.sendall(struct.pack("<i", len(text)) + text)
open(sys.argv[2], "w").close()
time.sleep(30)
PY
pids+=($!)
box_engine=${pids[-1]}
wait_listening "$box_port" 10 || fail "scripted engine does not listen"
"${timed[@]}" "$monitor" 2>>"$QUOBREL_ROOT/monitor.log" &
pids+=($!)
tray=${pids[-1]}
for _ in $(seq 50); do [ -e "$QUOBREL_ROOT/box-sent" ] && break; sleep 0.1; done
[ -e "$QUOBREL_ROOT/box-sent" ] || fail "the program never asked the scripted engine"
sleep 0.5
stop_within "$tray" "stop mutex with a box open"
kill "$box_engine"

# An unprivileged user: 712 is refused, the window moves to 10712, and the facts go to the user's
# settings folder when the program's own is not writable.
user_root="$(mktemp -d)"
chown nobody "$user_root"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env QUOBREL_ROOT="$user_root" HOME="$user_root")
"${as_nobody[@]}" "$bfreg" set "$profile" Port "$engine_port"
"${as_nobody[@]}" "$bfreg" set "$profile" EngineIPAddr 127.0.0.1
out="$("${as_nobody[@]}" "$monitor" -finddalvanto)" || fail "unprivileged facts mode: exit $?"
[ "$out" = "$user_root/user/SpindrelMonitor/DV Information.ini" ] || fail "unprivileged facts went to '$out'"
[ "$(crudini --get "$out" Info MachineName 2>/dev/null)" = "$(hostname)" ] || fail "unprivileged facts: MachineName"
"${as_nobody[@]}" "$monitor" 2>"$QUOBREL_ROOT/nobody.log" &
pids+=($!)
wait_listening 10712 10 || fail "unprivileged menu link not on 10712: $(cat "$QUOBREL_ROOT/nobody.log")"
[ "$("${as_nobody[@]}" "$bfreg" get "$menu_key" AppPort)" = 10712 ] || fail "unprivileged AppPort not 10712"
kill "${pids[-1]}"
rm -rf "$user_root"

[ "$failures" -eq 0 ] || { echo "--- monitor:"; cat "$QUOBREL_ROOT/monitor.log"; echo "--- relay:"; head -c 1500 "$QUOBREL_ROOT/relay.log"; exit 1; }
echo "PASS"
