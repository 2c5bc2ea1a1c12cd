#!/usr/bin/env bash
# SpindrelMonitor's connection-switch questions against the real Spindrel, reached on this test's
# LAN card as if on another computer, with "NoConnectSwitch" 1, read and answered through the
# accessibility bus: the engine stopped asks "Server Shut Down", Retry asks again after ten seconds,
# Cancel, the engine started again asks "Server Online"; then About. Pictures of the screen are kept
# as Vantorix-switch-shut-down.png, Vantorix-switch-online.png and Vantorix-switch-about.png in the
# working folder.
set -uo pipefail
source "$(dirname "$0")/../script-helpers.sh"
source "$(dirname "$0")/a11y-session.sh"
for tool in Xvfb xwd xwdtopnm pnmtopng dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps)"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: no pyatspi"; exit 77; }
# An address of a private range on own-network.sh's LAN card: the program must not take the engine
# for its own, and the engine admits only private ranges and loopback at first.
ip link show lan0 >/dev/null 2>&1 || { echo "skipped: no LAN card of the test's own (tests/own-network.sh)"; exit 77; }
engine_ip=10.199.0.2
ip addr add "$engine_ip/24" dev lan0 || { echo "FAIL: cannot give the LAN card $engine_ip"; exit 1; }
shots="$PWD/Vantorix-switch"
bfreg="$BUILD_BIN/bfreg"
use_own_state
engine=""

start_xvfb "$work" 800x600x24 || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }

monitor_port="$(free_port)"
"$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup' Port "$monitor_port" >/dev/null
start_engine() {
    "$BUILD_BIN/Spindrel" 2>>"$work/spindrel.log" &
    engine=$!
    wait_listening "$monitor_port" 10 "$engine" || fail "Spindrel does not listen"
}
start_engine
profile='HKEY_CURRENT_USER\Software\Quobrel Software\Vantorix\Setup'
"$bfreg" set "$profile" EngineIPAddr "$engine_ip" >/dev/null
"$bfreg" set "$profile" Port "$monitor_port" >/dev/null
"$bfreg" set "$profile" AppPort "$(free_port)" >/dev/null
"$bfreg" set "$profile" NoConnectSwitch 1 >/dev/null

# The program, the accessibility bus and the driver share one session bus; no tray host runs on it,
# so the Status window opens at start.
monitor_on_a11y_bus "$work" 240 "$(dirname "$0")/switch_prompts_driver.py" SpindrelMonitor "$work/shot"
pids+=($!)
session=${pids[-1]}

# The driver says when the engine goes and when it comes back.
for step in stop start; do
    while [ ! -e "$work/shot-$step" ] && [ ! -e "$work/driver.rc" ]; do sleep 0.05; done
    [ -e "$work/shot-$step" ] || break
    if [ "$step" = stop ]; then
        kill "$engine" && wait "$engine"
        engine=""
    else
        start_engine
    fi
done
wait "$session"
[ "$(cat "$work/driver.rc" 2>/dev/null)" = 0 ] || fail "driver: $(cat "$work/driver.log")"
[ "$("$bfreg" get "$profile" "Last Server State")" = 0 ] || fail "Last Server State is not 0 after Server Online"
for picture in shut-down online about; do
    [ -s "$work/shot-$picture.png" ] && cp "$work/shot-$picture.png" "$shots-$picture.png" ||
        fail "no picture of $picture"
done

[ "$failures" -eq 0 ] || {
    echo "--- driver:"; cat "$work/driver.log"; echo "--- monitor:"; cat "$work/monitor.log"
    echo "--- engine:"; cat "$work/spindrel.log"
    echo "--- session:"; cat "$work/session.log"; exit 1
}
echo "PASS: pictures in $shots-shut-down.png, $shots-online.png and $shots-about.png"
