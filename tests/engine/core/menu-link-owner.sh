#!/usr/bin/env bash
# Whose monitor program gets the engine's menu: a refused connect to 712 moves to 10712 at once; on
# 10712 only a listener of root or of an account named in "SpindrelMenuUsers" gets the greeting,
# another account's gets no byte and the engine logs why; below 1024 the owner is not checked.
set -uo pipefail
source "$(dirname "$0")/../../script-helpers.sh"
host="$BUILD_BIN/Brackenfold"
bfreg="$BUILD_BIN/bfreg"
use_own_state
chmod 1777 "$work"

engine_key='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
for flag in AutoSetupProxies AutoSetupRTSP AutoSetupDHCP AutoSetupWWW; do
    "$bfreg" set "$engine_key\\Settings" "$flag" 0 >/dev/null
done
"$bfreg" set "$engine_key\\HTTP\\Setup" SpindrelMenuIntegration 1 >/dev/null
# No AppPort: the engine starts at 712, where nothing listens.

cat >"$work/listener.py" <<'PY'
import socket, sys
# Listens on the port and prints the first message the engine sends, or "nothing".
port, ready = int(sys.argv[1]), sys.argv[2]
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", port))
srv.listen(5)
open(ready, "w").close()
srv.settimeout(20)
conn, _ = srv.accept()
conn.settimeout(3)
try:
    data = conn.recv(64)
except socket.timeout:
    data = b""
print(data[4:].rstrip(b"\0").decode() if data else "nothing", flush=True)
PY

# run_case WHAT PORT WANT USERS [WRAPPER...]: a listener on PORT (run through WRAPPER), the engine with
# SpindrelMenuUsers set to USERS; the listener must read WANT.
run_case() {
    local what="$1" port="$2" want="$3" users="$4"
    shift 4
    "$bfreg" set --text "$engine_key\\HTTP\\Setup" SpindrelMenuUsers "$users" >/dev/null
    "$bfreg" set "$engine_key\\Trevallo\\Setup" Port "$(free_port)" >/dev/null
    rm -f "$work/ready"
    "$@" /usr/bin/python3 "$work/listener.py" "$port" "$work/ready" >"$work/got" 2>"$work/listener.err" &
    local listener=$!
    pids+=("$listener")
    for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.05; done
    [ -e "$work/ready" ] || { fail "$what: listener did not start: $(cat "$work/listener.err")"; return; }
    "$host" 2>"$work/engine.log" &
    local engine=$!
    pids+=("$engine")
    wait "$listener"
    kill -TERM "$engine"
    wait "$engine" 2>/dev/null
    [ "$(cat "$work/got")" = "$want" ] || fail "$what: the listener read '$(cat "$work/got")', want '$want'"
}

nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
run_case "root on 10712" 10712 "1 Brackenfold" ""
run_case "another account on 10712" 10712 nothing "" "${nobody[@]}"
grep -q "Closed the menu link on port 10712: its listener belongs to uid $(id -u nobody)" "$work/engine.log" ||
    fail "the refused listener was not logged: $(grep -i menu "$work/engine.log")"
run_case "a listed account on 10712" 10712 "1 Brackenfold" "daemon nobody" "${nobody[@]}"
# With the right to low ports an account's listener holds 712 itself: not checked there.
run_case "another account on 712" 712 "1 Brackenfold" "" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps +net_bind_service --ambient-caps +net_bind_service

[ "$failures" -eq 0 ] || { echo "--- engine:"; cat "$work/engine.log"; exit 1; }
echo "menu link owners: all checks passed"
