#!/usr/bin/env bash
# The configuration protocol end to end: the check program ($1) against the engine under its host on
# a free port. The engine reports the broken input it refused, serves on, stops cleanly and frees
# its port.
set -uo pipefail
check="$1"
host="$BUILD_BIN/Brackenfold"
bfreg="$BUILD_BIN/bfreg"
QUOBREL_ROOT="$(mktemp -d)"
HOME="$(mktemp -d)"
export QUOBREL_ROOT HOME
log="$QUOBREL_ROOT/engine.log"
engine=
cleanup() {
    [ -n "$engine" ] && kill -9 "$engine" 2>/dev/null
    rm -rf "$QUOBREL_ROOT" "$HOME"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
"$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Trevallo\Setup' Port "$port" || fail "bfreg"

"$host" 2>"$log" &
engine=$!
for _ in $(seq 200); do
    grep -qF "Listening on port $port." "$log" && break
    sleep 0.1
done
grep -qF "Listening on port $port." "$log" || fail "the engine does not listen on $port"

"$check" "$port" "$QUOBREL_ROOT/Brackenfold/Data" || fail "protocol checks"

[ "$(grep -c 'Configuration connection from 127.0.0.1 closed: frame length' "$log")" -eq 4 ] ||
    fail "each bad frame length is reported once"
grep -q 'error 1: Unexpected end of file' "$log" || fail "the truncated record is reported"

kill -TERM "$engine"
for _ in $(seq 100); do
    kill -0 "$engine" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$engine" 2>/dev/null; then
    fail "the engine did not stop"
else
    wait "$engine" || fail "the engine exited with $?"
    engine=
fi
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "the port is still open after the stop"; fi

if [ $failures -ne 0 ]; then
    echo "--- engine log" >&2
    cat "$log" >&2
    exit 1
fi
echo "configuration protocol end to end: all checks passed"
