# Sourced by the monitor's desktop tests.
# monitor_on_a11y_bus WORK SECONDS DRIVER [ARGS...]: in the background, a session bus with the
# accessibility bus, SpindrelMonitor started once that bus answers (so it registers there at once),
# and the python DRIVER with ARGS, bounded by SECONDS. The driver's status goes to WORK/driver.rc, its
# output to WORK/driver.log, the program's to WORK/monitor.log; $! is the session's pid.
monitor_on_a11y_bus() {
    local work=$1 seconds=$2 driver=$3
    shift 3
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- bash -c '
        work=$1 seconds=$2 driver=$3 bin=$4
        shift 4
        /usr/libexec/at-spi-bus-launcher --launch-immediately &
        for _ in $(seq 100); do
            dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
                >/dev/null 2>&1 && break
            sleep 0.1
        done
        "$bin/SpindrelMonitor" 2>"$work/monitor.log" &
        timeout "$seconds" /usr/bin/python3 "$driver" "$@" >"$work/driver.log" 2>&1
        echo $? >"$work/driver.rc"
    ' _ "$work" "$seconds" "$driver" "$BUILD_BIN" "$@" >"$work/session.log" 2>&1 &
}
