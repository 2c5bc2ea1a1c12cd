#!/usr/bin/env bash
# stopall against the real parts on one state folder: the proxy engine, the monitor engine, the
# monitor program and the configuration program (the programs on the offscreen platform). It stops
# all four, returns some 3 s after the engine has gone, prints nothing, and leaves no kill mutex
# behind: each part starts again afterwards.
set -uo pipefail
source "$(dirname "$0")/../script-helpers.sh"
use_scratch
bfreg="$BUILD_BIN/bfreg"
QUOBREL_ROOT="$work/root"
HOME="$work/home"
export QUOBREL_ROOT HOME QT_QPA_PLATFORM=offscreen
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
mkdir -p "$QUOBREL_ROOT" "$HOME"

config_port="$(free_port)"
monitor_port="$(free_port)"
"$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup' Port "$monitor_port" >/dev/null
"$bfreg" set 'HKEY_CURRENT_USER\Software\Quobrel Software\Vantorix\Setup' EngineIPAddr 127.0.0.1 >/dev/null
"$bfreg" set 'HKEY_CURRENT_USER\Software\Quobrel Software\Vantorix\Setup' Port "$monitor_port" >/dev/null
# The configuration program stays disconnected: it needs no login.
"$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold Trevallo\Setup' 'When Starting' 2 >/dev/null

# start_all ROUND: the four parts, each up; their pids in engine, monitor_engine, monitor, trevallo.
start_all() {
    start_engine_with "$QUOBREL_ROOT" "$work/engine-$1.log" "$config_port" || fail "$1: engine set-up"
    engine=$engine_pid
    "$BUILD_BIN/Spindrel" 2>"$work/spindrel-$1.log" &
    monitor_engine=$!
    pids+=("$monitor_engine")
    "$BUILD_BIN/SpindrelMonitor" 2>"$work/monitor-$1.log" &
    monitor=$!
    pids+=("$monitor")
    "$BUILD_BIN/BFTrevallo" 2>"$work/trevallo-$1.log" &
    trevallo=$!
    pids+=("$trevallo")
    wait_listening "$config_port" 60 "$engine" || fail "$1: the engine does not listen: $(tail -3 "$work/engine-$1.log")"
    wait_listening "$monitor_port" 60 "$monitor_engine" || fail "$1: the monitor engine does not listen: $(tail -3 "$work/spindrel-$1.log")"
    # As root the monitor program carries the engine's menu on 712.
    wait_listening 712 60 "$monitor" || fail "$1: the monitor program is not up: $(tail -3 "$work/monitor-$1.log")"
    # The configuration program is up once it answers on its local socket.
    for _ in $(seq 600); do
        ss -xlpH | grep -q "pid=$trevallo," && break
        kill -0 "$trevallo" 2>/dev/null || break
        sleep 0.1
    done
    ss -xlpH | grep -q "pid=$trevallo," || fail "$1: the configuration program is not up: $(tail -3 "$work/trevallo-$1.log")"
}

start_all first

# One process starts stopall and notes when each part and stopall itself end, in ms from the start.
python3 - "$BUILD_BIN/stopall" "$work/stopall.out" "$engine" "$monitor_engine" "$monitor" "$trevallo" >"$work/times" <<'PY'
import os, select, subprocess, sys, time
stopall, out, *parts = sys.argv[1:]
fds = {os.pidfd_open(int(p)): name for p, name in zip(parts, ["engine", "monitor_engine", "monitor", "trevallo"])}
start = time.monotonic()
with open(out, "wb") as sink:
    run = subprocess.Popen([stopall], stdout=sink, stderr=sink)
fds[os.pidfd_open(run.pid)] = "stopall"
ended = {}
while fds:
    ready, _, _ = select.select(list(fds), [], [], 200)
    if not ready:
        break
    for fd in ready:
        ended[fds.pop(fd)] = int((time.monotonic() - start) * 1000)
print(" ".join(f"{k}={v}" for k, v in ended.items()), f"status={run.wait()}")
PY
echo "times: $(cat "$work/times")"
declare -A at
for pair in $(cat "$work/times"); do at[${pair%%=*}]=${pair#*=}; done
[ "${at[status]:-}" = 0 ] || fail "stopall exit ${at[status]:-none}"
[ ! -s "$work/stopall.out" ] || fail "stopall printed: $(cat "$work/stopall.out")"
for part in engine monitor_engine monitor trevallo; do
    [ -n "${at[$part]:-}" ] || { fail "$part still runs"; continue; }
    [ -n "${at[stopall]:-}" ] && [ "${at[$part]}" -le "${at[stopall]}" ] || fail "$part ended after stopall returned"
done
for p in "$engine" "$monitor_engine" "$monitor" "$trevallo"; do
    wait "$p"
    status=$?
    [ "$status" -eq 0 ] || fail "pid $p exited with $status"
done
# About 3 s after the engine went; loose, so that a loaded machine does not decide it.
if [ -n "${at[engine]:-}" ] && [ -n "${at[stopall]:-}" ]; then
    after=$((at[stopall] - at[engine]))
    [ "$after" -ge 1000 ] && [ "$after" -le 30000 ] || fail "stopall returned $after ms after the engine went"
fi
for lock in "$QUOBREL_ROOT"/locks/*; do
    flock -n -x "$lock" true || fail "$(basename "$lock") is still held"
done

start_all again
for p in "$engine" "$monitor_engine" "$monitor" "$trevallo"; do
    kill -0 "$p" 2>/dev/null || fail "pid $p ended after its new start"
done

check_log="$work/engine-first.log"
check_name="stopall"
finish
