#!/usr/bin/env bash
# The configuration protocol end to end: the check program ($1) against the engine under its host on
# a free port. The engine reports the broken input it refused, serves on, stops cleanly and frees
# its port. Then the engine restarts on what the program left, and on damaged users files: each
# damaged file is reported, set aside as ".Bad", and its backup serves.
set -uo pipefail
check="$1"
source "$(dirname "$0")/../script-helpers.sh"
host="$BUILD_BIN/Brackenfold"
bfreg="$BUILD_BIN/bfreg"
QUOBREL_ROOT="$(mktemp -d)"
HOME="$(mktemp -d)"
export QUOBREL_ROOT HOME
data="$QUOBREL_ROOT/Brackenfold/Data"
users="$data/Brackenfold.Users"
log="$QUOBREL_ROOT/engine.log"
engine=
cleanup() {
    [ -n "$engine" ] && kill -9 "$engine" 2>/dev/null
    rm -rf "$QUOBREL_ROOT" "$HOME"
}
trap cleanup EXIT


port="$(free_port)"
mapping_port="$(free_port)"
"$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Trevallo\Setup' Port "$port" || fail "bfreg"
# No DNS relayed, streams proxied or DHCP served on this machine's own interfaces.
for flag in AutoSetupProxies AutoSetupRTSP AutoSetupDHCP; do
    "$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Settings' "$flag" 0 >/dev/null
done

# start_engine WHAT: starts the host with a fresh log and waits for the configuration port.
start_engine() {
    "$host" 2>"$log" &
    engine=$!
    for _ in $(seq 200); do
        grep -qF "Listening on port $port." "$log" && return 0
        kill -0 "$engine" 2>/dev/null || break
        sleep 0.1
    done
    fail "$1: the engine does not listen on $port"
    return 1
}

# stop_engine WHAT: SIGTERM, a clean exit, and the port closed.
stop_engine() {
    kill -TERM "$engine"
    for _ in $(seq 100); do
        kill -0 "$engine" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$engine" 2>/dev/null; then
        fail "$1: the engine did not stop"
    else
        wait "$engine" || fail "$1: the engine exited with $?"
        engine=
    fi
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "$1: the port is still open after the stop"; fi
}

# log_lines: the lines of the services' logs so far.
log_lines() { cat "$data/Logs/"*.log 2>/dev/null | wc -l; }

# restart_serves WHAT: the restarted engine starts the logging mapping, whose log line (which looks up
# the assumed user of its address) is written, and is still running after it.
restart_serves() {
    local logged
    logged="$(log_lines)"
    start_engine "$1" || return
    for _ in $(seq 100); do
        grep -qF "Listening on port $mapping_port." "$log" && [ "$(log_lines)" -gt "$logged" ] && break
        kill -0 "$engine" 2>/dev/null || break
        sleep 0.1
    done
    grep -qF "Listening on port $mapping_port." "$log" || fail "$1: the mapping does not start"
    [ "$(log_lines)" -gt "$logged" ] || fail "$1: the mapping's start is not logged"
    kill -0 "$engine" 2>/dev/null || fail "$1: the engine died after its start"
}

# set_aside_reported WHAT: the damaged users file is reported on standard error and kept as ".Bad".
set_aside_reported() {
    grep -qF "Bad archive renamed from \"$users\" to \"$users.Bad\"." "$log" ||
        fail "$1: the damaged file is not reported"
    grep -qF "Using backup archive for \"$users\"" "$log" || fail "$1: the backup is not reported"
    [ -f "$users.Bad" ] || fail "$1: no .Bad file"
}

start_engine "first start"
"$check" "$port" "$data" "$mapping_port" || fail "protocol checks"

[ "$(grep -c 'Configuration connection from 127.0.0.1 closed: frame length' "$log")" -eq 4 ] ||
    fail "each bad frame length is reported once"
grep -q 'error 1: Unexpected end of file' "$log" || fail "the truncated record is reported"
grep -q 'error 1: Invalid file format' "$log" || fail "the refused records are reported"
grep -q 'port 65536' "$log" && fail "a port out of range was used"
[ "$(grep -ci 'Ignored a change of ".*Command" from a configuration program' "$log")" -eq 5 ] ||
    fail "each refused dial command is logged"
stop_engine "first start"

restart_serves "restart"
stop_engine "restart"

# Each damage below starts from the files as the restart left them: the users file and its backup.
cp "$users" "$QUOBREL_ROOT/kept.Users"
cp "$users.Backup" "$QUOBREL_ROOT/kept.Backup"
restore_users() {
    cp "$QUOBREL_ROOT/kept.Users" "$users"
    cp "$QUOBREL_ROOT/kept.Backup" "$users.Backup"
    rm -f "$users.Bad"
}

# The last user's assume entry becomes the null object: a file the engine once accepted over the
# protocol and then crashed on at every start.
python3 - "$users" <<'PY'
import sys
path = sys.argv[1]
image = open(path, "rb").read()
entry = image.rindex(b"CUserAssume") - 6  # the class tag: 0xFFFF, schema, name length
open(path, "wb").write(image[:entry] + b"\0\0")
PY
restart_serves "users file with a null entry"
set_aside_reported "users file with a null entry"
stop_engine "users file with a null entry"

# A users file cut to half its size.
restore_users
truncate -s $(($(stat -c %s "$users") / 2)) "$users"
restart_serves "users file cut in half"
set_aside_reported "users file cut in half"
stop_engine "users file cut in half"

if [ $failures -ne 0 ]; then
    echo "--- engine log" >&2
    cat "$log" >&2
    exit 1
fi
echo "configuration protocol end to end: all checks passed"
