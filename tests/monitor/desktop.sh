#!/usr/bin/env bash
# SpindrelMonitor on a desktop: Xvfb with trayer as the notification area, the real Spindrel and the
# real Brackenfold with "SpindrelMenuIntegration". The program runs as an unprivileged account named
# in "SpindrelMenuUsers": its menu link listens on 10712 and the engine links to it. The icon is
# embedded, a right click opens the menu, and "Shut Down Brackenfold" in the "Brackenfold" submenu,
# found by name on the accessibility bus, stops the proxy engine. The open menu's picture is kept as
# SpindrelMonitor-menu.png in the working folder.
set -uo pipefail
source "$(dirname "$0")/../script-helpers.sh"
for tool in Xvfb trayer xdotool xwd xwdtopnm pnmtopng dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps)"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: no pyatspi"; exit 77; }
shot="$PWD/SpindrelMonitor-menu.png"
bfreg="$BUILD_BIN/bfreg"
use_own_state
chmod 1777 "$work"

start_xvfb "$work" 640x480x24 || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
# One icon at the top right corner: its centre is 12 pixels in from the right edge.
trayer --edge top --align right --widthtype request --height 24 --expand false --SetDockType true \
    --transparent false --distance 0 >"$work/trayer.log" 2>&1 &
pids+=($!)

engine_key='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
for flag in AutoSetupProxies AutoSetupRTSP AutoSetupDHCP AutoSetupWWW; do
    "$bfreg" set "$engine_key\\Settings" "$flag" 0 >/dev/null
done
"$bfreg" set "$engine_key\\HTTP\\Setup" SpindrelMenuIntegration 1 >/dev/null
"$bfreg" set --text "$engine_key\\HTTP\\Setup" SpindrelMenuUsers nobody >/dev/null
"$bfreg" set "$engine_key\\Trevallo\\Setup" Port "$(free_port)" >/dev/null
"$bfreg" set "$engine_key\\HTTP\\Setup" Port "$(free_port)" >/dev/null
monitor_port="$(free_port)"
"$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup' Port "$monitor_port" >/dev/null
"$BUILD_BIN/Spindrel" 2>"$work/spindrel.log" &
pids+=($!)
wait_listening "$monitor_port" 10 "${pids[-1]}" || fail "Spindrel does not listen"

# The account's own state folder and a copy of the program it may run.
user="$work/user"
mkdir -p "$user"
chown nobody "$user"
cp "$BUILD_BIN/SpindrelMonitor" "$work/"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY"
           HOME="$user" QUOBREL_ROOT="$user")
profile='HKEY_CURRENT_USER\Software\Quobrel Software\Vantorix\Setup'
"${as_nobody[@]}" "$bfreg" set "$profile" EngineIPAddr 127.0.0.1 >/dev/null
"${as_nobody[@]}" "$bfreg" set "$profile" Port "$monitor_port" >/dev/null

# The program, the accessibility bus and the driver share one session bus. The driver waits for go.
"${as_nobody[@]}" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- bash -c "
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    '$work/SpindrelMonitor' 2>'$work/monitor.log' &
    while [ ! -e '$work/go' ]; do sleep 0.05; done
    /usr/bin/python3 '$(dirname "$0")/tray_menu_driver.py' 628 12 '$work/menu.png' >'$work/driver.log' 2>&1
    echo \$? >'$work/driver.rc'
" >"$work/session.log" 2>&1 &
pids+=($!)
session=${pids[-1]}
wait_listening 10712 10 || fail "the unprivileged program does not listen on 10712: $(cat "$work/monitor.log")"

"$BUILD_BIN/Brackenfold" 2>"$work/engine.log" &
pids+=($!)
engine=${pids[-1]}
# The engine links on its first tick; its items come after its 5 s splash.
for _ in $(seq 200); do
    ss -tnpH "dport = :10712" | grep -q "pid=$engine," && break
    sleep 0.05
done
ss -tnpH "dport = :10712" | grep -q "pid=$engine," || fail "the engine did not link to 10712"
sleep 5.5
touch "$work/go"
wait "$session"
[ "$(cat "$work/driver.rc" 2>/dev/null)" = 0 ] || fail "driver: $(cat "$work/driver.log")"
for _ in $(seq 100); do kill -0 "$engine" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$engine" 2>/dev/null; then
    fail "Shut Down Brackenfold did not stop the engine"
else
    wait "$engine" || fail "the engine's exit: $?"
fi
[ -s "$work/menu.png" ] && cp "$work/menu.png" "$shot" || fail "no picture of the menu"

[ "$failures" -eq 0 ] || { echo "--- monitor:"; cat "$work/monitor.log"; echo "--- session:"; cat "$work/session.log"; exit 1; }
echo "PASS: picture in $shot"
