#!/usr/bin/env bash
# SpindrelMonitor on a desktop without a notification area, against the real Spindrel: the Status
# window opens at start, and its title, read on the accessibility bus, follows the engine: "Not
# Connected to the Internet", then "Connected to the Internet" once this test's namespace has a
# default route. Pictures of the screen are kept as Vantorix-status-window-1.png and -2.png in the
# working folder.
set -uo pipefail
source "$(dirname "$0")/../script-helpers.sh"
source "$(dirname "$0")/a11y-session.sh"
for tool in Xvfb xwd xwdtopnm pnmtopng dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps)"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: no pyatspi"; exit 77; }
ip route show default | grep -q . && { echo "skipped: this network has a default route already"; exit 77; }
shots="$PWD/Vantorix-status-window"
bfreg="$BUILD_BIN/bfreg"
use_own_state

start_xvfb "$work" 640x480x24 || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }

monitor_port="$(free_port)"
"$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup' Port "$monitor_port" >/dev/null
"$BUILD_BIN/Spindrel" 2>"$work/spindrel.log" &
pids+=($!)
wait_listening "$monitor_port" 10 "${pids[-1]}" || fail "Spindrel does not listen"
profile='HKEY_CURRENT_USER\Software\Quobrel Software\Vantorix\Setup'
"$bfreg" set "$profile" EngineIPAddr 127.0.0.1 >/dev/null
"$bfreg" set "$profile" Port "$monitor_port" >/dev/null
"$bfreg" set "$profile" AppPort "$(free_port)" >/dev/null

# The program, the accessibility bus and the driver share one session bus; no tray host runs on it.
monitor_on_a11y_bus "$work" 150 "$(dirname "$0")/status_window_driver.py" SpindrelMonitor "$work/shot" \
    'Not Connected to the Internet' 'Connected to the Internet'
pids+=($!)
session=${pids[-1]}

for _ in $(seq 1200); do
    [ -e "$work/shot-1.seen" ] || [ -e "$work/driver.rc" ] && break
    sleep 0.05
done
if [ -e "$work/shot-1.seen" ]; then
    # The engine sees the Internet through the namespace's LAN card.
    ip route add default dev lan0 || fail "no default route could be added"
fi
wait "$session"
[ "$(cat "$work/driver.rc" 2>/dev/null)" = 0 ] || fail "driver: $(cat "$work/driver.log")"
grep -q "no notification area" "$work/monitor.log" || fail "no word about the missing notification area"
for step in 1 2; do
    [ -s "$work/shot-$step.png" ] && cp "$work/shot-$step.png" "$shots-$step.png" || fail "no picture $step"
done

[ "$failures" -eq 0 ] || { echo "--- monitor:"; cat "$work/monitor.log"; echo "--- session:"; cat "$work/session.log"; exit 1; }
echo "PASS: pictures in $shots-1.png and $shots-2.png"
