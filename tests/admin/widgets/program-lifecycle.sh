#!/usr/bin/env bash
# BFTrevallo as a person starts it, on the offscreen platform: a second start hands over to the
# first and exits; creating the mutex "KillBrackenfoldTrevallo" ends the first.
set -uo pipefail
source "$(dirname "$0")/../../script-helpers.sh"
program="$BUILD_BIN/BFTrevallo"
bfreg="$BUILD_BIN/bfreg"
QUOBREL_ROOT="$(mktemp -d)"
HOME="$(mktemp -d)"
QT_QPA_PLATFORM=offscreen
export QUOBREL_ROOT HOME QT_QPA_PLATFORM
first=
cleanup() {
    [ -n "$first" ] && kill -9 "$first" 2>/dev/null
    rm -rf "$QUOBREL_ROOT" "$HOME"
}
trap cleanup EXIT


# Stays disconnected: no engine is needed here.
"$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold Trevallo\Setup' 'When Starting' 2 ||
    fail "bfreg"

"$program" 2>"$QUOBREL_ROOT/first.log" &
first=$!
# The first instance is up once it answers on its local socket: a second start then hands over.
for _ in $(seq 100); do
    kill -0 "$first" 2>/dev/null || break
    ss -xlpH | grep -q "pid=$first," && break
    sleep 0.1
done
kill -0 "$first" 2>/dev/null || fail "the first start ended: $(cat "$QUOBREL_ROOT/first.log")"

timeout 10 "$program" 2>"$QUOBREL_ROOT/second.log"
status=$?
[ "$status" -eq 0 ] || fail "the second start exited with $status: $(cat "$QUOBREL_ROOT/second.log")"
kill -0 "$first" 2>/dev/null || fail "the first start did not survive the second"

# The mutex exists while this shell holds its lock file.
mkdir -p "$QUOBREL_ROOT/locks"
exec 9>"$QUOBREL_ROOT/locks/KillBrackenfoldTrevallo"
flock -s 9
start=$(date +%s%N)
for _ in $(seq 500); do
    kill -0 "$first" 2>/dev/null || break
    sleep 0.01
done
if kill -0 "$first" 2>/dev/null; then
    fail "the kill mutex did not end the program"
else
    wait "$first"
    status=$?
    first=
    [ "$status" -eq 0 ] || fail "the program exited with $status after the kill mutex"
    echo "ended $(( ($(date +%s%N) - start) / 1000000 )) ms after the kill mutex appeared"
fi

[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
