#!/usr/bin/env bash
# The engine's pages of SpindrelMonitor on a desktop without a notification area, against the real
# Spindrel, driven through the accessibility bus: "Advanced..." in the Status window, the Server page,
# the "Allow remote advanced monitoring" switch and OK. The engine keeps the new value (bfreg) and a
# second monitor connection hears its notice. The screen with the page is kept as
# Vantorix-server-page.png in the working folder.
set -uo pipefail
source "$(dirname "$0")/../script-helpers.sh"
source "$(dirname "$0")/a11y-session.sh"
for tool in Xvfb xwd xwdtopnm pnmtopng dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps)"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: no pyatspi"; exit 77; }
shot="$PWD/Vantorix-server-page.png"
bfreg="$BUILD_BIN/bfreg"
use_own_state

start_xvfb "$work" 800x600x24 || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }

setup='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup'
monitor_port="$(free_port)"
"$bfreg" set "$setup" Port "$monitor_port" >/dev/null
"$bfreg" set "$setup" AllowAdvanced 0 >/dev/null
"$BUILD_BIN/Spindrel" 2>"$work/spindrel.log" &
pids+=($!)
wait_listening "$monitor_port" 10 "${pids[-1]}" || fail "Spindrel does not listen"
profile='HKEY_CURRENT_USER\Software\Quobrel Software\Vantorix\Setup'
"$bfreg" set "$profile" EngineIPAddr 127.0.0.1 >/dev/null
"$bfreg" set "$profile" Port "$monitor_port" >/dev/null
"$bfreg" set "$profile" AppPort "$(free_port)" >/dev/null

# The program, the accessibility bus and the driver share one session bus; no tray host runs on it.
monitor_on_a11y_bus "$work" 240 "$(dirname "$0")/engine_pages_driver.py" SpindrelMonitor "$monitor_port" \
    "$work/shot.png"
pids+=($!)
wait "${pids[-1]}"
[ "$(cat "$work/driver.rc" 2>/dev/null)" = 0 ] || fail "driver: $(cat "$work/driver.log")"
[ "$("$bfreg" get "$setup" AllowAdvanced)" = 1 ] || fail "the engine did not keep AllowAdvanced 1"
[ -s "$work/shot.png" ] && cp "$work/shot.png" "$shot" || fail "no picture of the page"

[ "$failures" -eq 0 ] || { echo "--- monitor:"; cat "$work/monitor.log"; echo "--- session:"; cat "$work/session.log"; exit 1; }
echo "PASS: picture in $shot"
