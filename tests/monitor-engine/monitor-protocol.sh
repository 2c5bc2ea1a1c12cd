#!/usr/bin/env bash
# Spindrel under its host on a free port: the check program's main and hostile runs, the settings it
# left in the registry, then the stops by SIGTERM and by the "KillSpindrel" mutex, each within about
# a second, with the port free again.
set -uo pipefail
check="$1"
source "$(dirname "$0")/../script-helpers.sh"
host="$BUILD_BIN/Spindrel"
bfreg="$BUILD_BIN/bfreg"
QUOBREL_ROOT="$(mktemp -d)"
HOME="$(mktemp -d)"
export QUOBREL_ROOT HOME
log="$QUOBREL_ROOT/spindrel.log"
setup='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup'
engine=
cleanup() {
    [ -n "$engine" ] && kill -9 "$engine" 2>/dev/null
    rm -rf "$QUOBREL_ROOT" "$HOME"
}
trap cleanup EXIT


# Without nft on its path the engine has no sharing control, as the checks expect.
start_engine() {  # start_engine PORT
    PATH=/usr/bin:/bin "$host" 2>"$log" &
    engine=$!
    wait_listening "$1" 10 "$engine" || { fail "Spindrel does not listen on $1: $(cat "$log")"; return 1; }
}

# stop_within WHAT: the engine ends with exit 0 within 1.5 s of now, and its port is free.
stop_within() {
    local port="$1" what="$2" deadline=$((SECONDS + 3)) start
    start=$(date +%s%N)
    while kill -0 "$engine" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
    if kill -0 "$engine" 2>/dev/null; then
        fail "$what: Spindrel did not stop"
        return
    fi
    wait "$engine" || fail "$what: exit $?"
    engine=
    local ms=$((($(date +%s%N) - start) / 1000000))
    [ "$ms" -le 1500 ] || fail "$what: stopping took $ms ms"
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "$what: port $port still open"; fi
}

port="$(free_port)"
moved="$(free_port)"
"$bfreg" set "$setup" Port "$port" || fail "bfreg"

start_engine "$port" && {
    "$check" main 127.0.0.1 "$port" "$moved" || fail "main checks"
    [ "$("$bfreg" get "$setup" Port)" = "$moved" ] || fail "moved port not stored"
    [ "$("$bfreg" get "$setup" WarnBeforeClosing)" = 1 ] || fail "WarnBeforeClosing default not written"
    [ -f "$QUOBREL_ROOT/Spindrel/Spindrel.IpRanges" ] || fail "no range file"
    "$check" hostile 127.0.0.1 "$moved" || fail "hostile checks"
    grep -q "closed: frame length" "$log" || fail "a bad frame is not reported"
    kill -TERM "$engine"
    stop_within "$moved" "SIGTERM"
}

# The stop mutex: held by a shell, seen by the next heartbeat.
start_engine "$moved" && {
    "$host" 2>"$QUOBREL_ROOT/second.log"
    [ $? -eq 1 ] || fail "a second engine on the same state folder was not refused"
    grep -q "another monitor engine is running" "$QUOBREL_ROOT/second.log" || fail "second engine said: $(cat "$QUOBREL_ROOT/second.log")"
    # The stop mutex also removes the engine's start-at-boot entry.
    run='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\RunServices'
    "$bfreg" set "$run" VantorixEngine "Spindrel -service" || fail "bfreg RunServices"
    "$bfreg" set "$run" Other kept
    # A group of its own: flock's sleep holds the lock too and must end with it.
    setsid flock -s "$QUOBREL_ROOT/locks/KillSpindrel" sleep 30 &
    holder=$!
    stop_within "$moved" "KillSpindrel"
    grep -q 'named mutex "KillSpindrel" exists' "$log" || fail "the stop by mutex is not reported"
    "$bfreg" get "$run" VantorixEngine >/dev/null 2>&1 && fail "the start-at-boot entry is still there"
    [ "$("$bfreg" get "$run" Other)" = kept ] || fail "another start-at-boot entry went too"
    kill -- -"$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
}

[ "$failures" -eq 0 ] || { echo "--- Spindrel's output:"; cat "$log"; exit 1; }
echo "monitor protocol: all checks passed"
