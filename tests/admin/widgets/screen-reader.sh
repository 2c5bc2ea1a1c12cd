#!/usr/bin/env bash
# BFTrevallo as a screen reader meets it: Xvfb, a session bus with the accessibility bus, and the
# program asking for its login at start; a pyatspi reader finds each field of the login window
# under its label, then of every view and dialog (screen_reader_views, against a real engine).
# Skipped when the display, the bus or pyatspi is missing here.
set -uo pipefail
source "$(dirname "$0")/../../script-helpers.sh"
for tool in Xvfb dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps)"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: no pyatspi"; exit 77; }
use_own_state

start_xvfb "$work" 1024x768x24 || { echo "skipped: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 77; }

# The login window at start ("When Starting" 1); no engine is needed to read it.
"$BUILD_BIN/bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold Trevallo\Setup' \
    'When Starting' 1 >/dev/null
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb dbus-run-session -- bash -c "
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    bus=
    for _ in \$(seq 200); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
            >/dev/null 2>&1 && { bus=1; break; }
        sleep 0.05
    done
    [ -n \"\$bus\" ] || { echo 'skipped: the accessibility bus did not start'; exit 77; }
    '$BUILD_BIN/BFTrevallo' 2>'$work/program.log' &
    program=\$!
    /usr/bin/python3 '$(dirname "$0")/screen_reader_driver.py' BFTrevallo 'Login to Brackenfold Engine' \
        'Server name or IP address (\"localhost\" or \"127.0.0.1\" for this computer):' \
        'Configuration Port (913 default):' 'User ID:' 'Password:'
    status=\$?
    kill \$program
    [ \$status -eq 0 ] || exit \$status
    QUOBREL_TEST_PLATFORM=xcb '$BUILD_BIN/admin_widgets_screen_reader_views' >'$work/views.log' 2>&1
    status=\$?
    [ \$status -eq 0 ] || cat '$work/views.log'
    exit \$status
" 2>"$work/session.log"
status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || { echo "--- program:"; cat "$work/program.log" "$work/session.log"; }
[ "$status" -eq 0 ] && echo PASS
exit "$status"
