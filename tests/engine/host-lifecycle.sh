#!/usr/bin/env bash
# The engine under its host: start-up texts in order, settings written with their defaults and
# kept across starts, a second engine refused, stops by SIGTERM and by the "KillBrackenfold" mutex.
set -uo pipefail
source "$(dirname "$0")/../script-helpers.sh"
host="$BUILD_BIN/Brackenfold"
bfreg="$BUILD_BIN/bfreg"
use_own_state


# wait_for FILE TEXT SECONDS: until TEXT appears in FILE
wait_for() {
    local deadline=$((SECONDS + $3))
    while [ $SECONDS -lt $deadline ]; do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
# wait_exit PID SECONDS: sets $code to the exit code, or "timeout" (not in a subshell: only the
# parent shell can reap the engine)
wait_exit() {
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
start_engine() {  # start_engine LOG: starts in the background, sets $engine
    "$host" 2>"$1" &
    engine=$!
    pids+=("$engine")
    wait_for "$1" "Accepting Connections" 20 || fail "engine did not finish starting: $(cat "$1")"
}

# 1. Start-up texts in order, instance folder, settings with their defaults.
# No DNS relayed, streams proxied or DHCP served on this machine's own interfaces.
for flag in AutoSetupProxies AutoSetupRTSP AutoSetupDHCP; do
    "$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Settings' "$flag" 0 >/dev/null
done
start_engine "$work/first.log"
expected=("Loading" "Finding Computer Identity" "Initializing Proxy Settings" "Initializing HTTP Cache"
    "Starting Proxy Servers" "Accepting Connections")
got="$(grep -o 'status [0-9]*: .*' "$work/first.log" | sed 's/^status [0-9]*: //')"
last=0
for text in "${expected[@]}"; do
    line=$(grep -nxF -- "$text" <<<"$got" | head -1 | cut -d: -f1)
    if [ -z "$line" ]; then fail "status text [$text] missing"; elif [ "$line" -le "$last" ]; then
        fail "status text [$text] out of order"
    else last=$line; fi
done
[ -d "$QUOBREL_ROOT/Brackenfold/Data" ] || fail "no Data folder"
[ -d "$QUOBREL_ROOT/Brackenfold/HTTP Cache" ] || fail "no HTTP Cache folder"
base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
[ "$("$bfreg" get "$base\\Trevallo\\Setup" Port)" = 913 ] || fail "configuration port default not written"
[ "$("$bfreg" get "$base\\HttpCache" CompMinutes)" = 1200 ] || fail "HttpCache defaults not written"
[ "$("$bfreg" get "$base\\HTTP\\Setup" HttpTimeout)" = 180000 ] || fail "HTTP\\Setup defaults not written"

# 2. A second engine on the same root is refused, clearly and with a non-zero exit.
"$host" 2>"$work/second.log"
code=$?
[ $code -ne 0 ] || fail "second engine exited 0"
grep -q "another engine" "$work/second.log" || fail "second engine said: $(cat "$work/second.log")"

# 3. SIGTERM stops it with exit 0 within a few seconds.
kill -TERM "$engine"
wait_exit "$engine" 10
[ "$code" = 0 ] || fail "SIGTERM: exit $code"

# 4. A second start keeps the settings (a changed one included).
"$bfreg" set "$base\\HttpCache" CompMinutes 77 || fail "bfreg set"
start_engine "$work/third.log"
[ "$("$bfreg" get "$base\\HttpCache" CompMinutes)" = 77 ] || fail "changed setting not kept"

# 5. The kill mutex stops it within about a second of appearing.
flock -o -s "$QUOBREL_ROOT/locks/KillBrackenfold" sleep 30 >/dev/null 2>&1 &
holder=$!
pids+=("$holder")
wait_exit "$engine" 5
[ "$code" = 0 ] || fail "kill mutex: exit $code"
pkill -9 -P "$holder" 2>/dev/null; kill -9 "$holder" 2>/dev/null

if [ $failures -ne 0 ]; then
    echo "--- engine logs" >&2
    cat "$work"/*.log >&2
    exit 1
fi
echo "host lifecycle: all checks passed"
