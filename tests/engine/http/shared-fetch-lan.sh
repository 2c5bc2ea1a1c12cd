#!/usr/bin/env bash
# Shared fetches and the cache keep one user's answer from another, seen from a LAN computer (a
# network namespace joined by a veth pair, with a logging python3 origin on it too): users with
# different X-Api-Key lines asking at once for a page that varies on that line, or that is no-store
# or private, each reach the origin and get their own page, and a later user gets her own page
# too; a request whose URL names a user joins no other, and the next user gets her own page;
# a browser that joins a 20 MiB download and reads nothing holds the owner back only for a moment,
# then finds its answer cut short.
# Needs root for the namespace; exits 77 (skipped) without it.
set -uo pipefail
bin="$BUILD_BIN"
source "$(dirname "$0")/proxy-peers.sh"

if [ "$(id -u)" -ne 0 ] || ! ip netns list >/dev/null 2>&1; then
    echo "SKIP: needs root and network namespaces (ip netns) to stand in for a LAN computer"
    exit 77
fi

use_scratch
check_name="shared fetches from the LAN" check_log="$work/root.log"
failures=0
ns="qbshare$$"
host_if="qbs${$}h"
ns_if="qbs${$}n"
remove_lan() {
    ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null
    end_scratch
    ip netns del "$ns" 2>/dev/null
    ip link del "$host_if" 2>/dev/null
}
trap remove_lan EXIT

# A /24 of 10.78.x.0 that nothing on this machine uses yet.
lan=""
for _ in $(seq 50); do
    candidate="10.78.$((RANDOM % 200 + 20))"
    ip -4 -o addr show | grep -qF " $candidate." || ip -4 route show | grep -qF "$candidate." || {
        lan=$candidate
        break
    }
done
[ -n "$lan" ] || { echo "SKIP: no free 10.78.x.0/24 for the namespace"; exit 77; }
engine_ip="$lan.1"
lan_ip="$lan.2"

ip netns add "$ns" || { fail "ip netns add"; finish; }
ip link add "$host_if" type veth peer name "$ns_if" netns "$ns" || { fail "ip link add veth"; finish; }
ip addr add "$engine_ip/24" dev "$host_if" && ip link set "$host_if" up &&
    ip -n "$ns" addr add "$lan_ip/24" dev "$ns_if" && ip -n "$ns" link set "$ns_if" up &&
    ip -n "$ns" link set lo up || { fail "veth addresses"; finish; }
in_lan() { ip netns exec "$ns" "$@"; }

log="$work/origin.log"
: >"$log"
origin_port=$(free_port)
other_port=$(free_port)
in_lan env ORIGIN_ADDRESS="$lan_ip" python3 "$peers_dir/shared-fetch-origin.py" "$log" "$origin_port" \
    "$other_port" 2>"$work/origin.err" &
pids+=($!)
start_engine "$work/root" "" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }
for _ in $(seq 100); do
    in_lan python3 -c "import socket; socket.create_connection(('$engine_ip', $engine_port), 1)
socket.create_connection(('$lan_ip', $origin_port), 1)" 2>/dev/null && break
    sleep 0.1
done
proxy="http://$engine_ip:$engine_port"
origin="http://$lan_ip:$origin_port"

hits() { grep -c " $1 " "$log" || true; }
expect_hits() {
    local got
    got=$(hits "$1")
    [ "$got" = "$2" ] || fail "$3: the origin got $got requests for $1, not $2"
}

# fetch NAME URL [curl args...]: from the LAN, in the background; status and size in
# $work/NAME.result, the body in $work/NAME.body.
fetches=()
fetch() {
    local name=$1 url=$2
    shift 2
    in_lan curl -s --max-time 60 -x "$proxy" -o "$work/$name.body" -w '%{http_code} %{size_download}' "$@" \
        "$url" >"$work/$name.result" &
    fetches+=($!)
}
wait_fetches() {
    local p
    for p in "${fetches[@]}"; do wait "$p" 2>/dev/null; done
    fetches=()
}

# open_gate NAME COUNT: once COUNT LAN browsers are connected to the engine (and a moment more for
# their requests to arrive), the origin answers the requests that wait for NAME.
open_gate() {
    local deadline=$((SECONDS + 30))
    until [ "$(in_lan ss -tnH state established "dport = :$engine_port" | wc -l)" -ge "$2" ]; do
        [ $SECONDS -lt $deadline ] || { fail "$1: $2 browsers did not connect"; break; }
        sleep 0.05
    done
    sleep 0.5
    touch "$work/$1"
}

# expect_own NAME MARK WHAT: NAME got a whole page made of MARK.
expect_own() {
    local got
    got=$(cat "$work/$1.result" 2>/dev/null)
    [ "$got" = "200 4096" ] || fail "$3: $1 got '$got', not '200 4096'"
    head -c ${#2} "$work/$1.body" 2>/dev/null | grep -qxF "$2" ||
        fail "$3: $1 got another's page: $(head -c 40 "$work/$1.body" 2>/dev/null)"
}

# Alice and Bob at once: a page that varies on their key, one that is no-store, one that is private.
for kind in vary nostore private; do
    fetch "$kind-alice" "$origin/$kind/page?g=$kind" -H 'X-Api-Key: alice'
    sleep 0.3
    fetch "$kind-bob" "$origin/$kind/page?g=$kind" -H 'X-Api-Key: bob'
    open_gate "$kind" 2
    wait_fetches
    expect_hits "/$kind/page?g=$kind" 2 "$kind: Alice and Bob"
    expect_own "$kind-alice" "page-alice" "$kind"
    expect_own "$kind-bob" "page-bob" "$kind"
done
# Carol comes later: the varying page is not served to her from the cache.
fetch vary-carol "$origin/vary/page?g=vary" -H 'X-Api-Key: carol'
wait_fetches
expect_hits "/vary/page?g=vary" 3 "vary: Carol later"
expect_own vary-carol "page-carol" "vary: Carol later"

# raw_get NAME PATH USERINFO: a GET whose URL names a user, as a browser may send it; the answer to
# $work/NAME.raw.
raw_get() {
    in_lan python3 - "$engine_ip" "$engine_port" "http://$3$lan_ip:$origin_port$2" >"$work/$1.raw" <<'PY' &
import socket, sys
s = socket.create_connection((sys.argv[1], int(sys.argv[2])), 30)
s.sendall(f"GET {sys.argv[3]} HTTP/1.1\r\nHost: {sys.argv[3].split('@')[-1].split('/')[0]}\r\nX-Api-Key: alice\r\nConnection: close\r\n\r\n".encode())
data = b""
while True:
    got = s.recv(65536)
    if not got:
        break
    data += got
sys.stdout.write(data.split(b"\r\n", 1)[0].decode())
PY
    fetches+=($!)
}
# A user named in the URL joins no other's fetch, and what it got is not kept for the next.
raw_get named "/public/joined?g=named" "alice:secret@"
sleep 0.3
fetch plain "$origin/public/joined?g=named"
open_gate named 2
wait_fetches
expect_hits "/public/joined?g=named" 2 "a user in the URL and a plain request at once"
grep -q " 200 " "$work/named.raw" || fail "a user in the URL: got '$(cat "$work/named.raw")'"
raw_get stored "/public/stored?s=0" "alice:secret@"
wait_fetches
fetch after "$origin/public/stored?s=0" -H 'X-Api-Key: bob'
wait_fetches
expect_hits "/public/stored?s=0" 2 "a user in the URL, then a plain request"
expect_own after "stored-bob" "a user in the URL, then a plain request"

# A browser joins a 20 MiB download and reads nothing: the owner gets all of it all the same.
{ in_lan curl -s --max-time 60 -x "$proxy" -o - -w '%{stderr}%{http_code} %{size_download}' \
    "$origin/stream/20?g=stuck" 2>"$work/owner.result" | md5sum >"$work/owner.sum"; } &
owner=$!
sleep 0.3
in_lan python3 - "$engine_ip" "$engine_port" "$origin/stream/20?g=stuck" "$work/read-now" >"$work/stuck.count" <<'PY' &
import os, socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect((sys.argv[1], int(sys.argv[2])))
s.sendall(f"GET {sys.argv[3]} HTTP/1.1\r\nHost: {sys.argv[3].split('/')[2]}\r\nConnection: close\r\n\r\n".encode())
deadline = time.time() + 120
while not os.path.exists(sys.argv[4]) and time.time() < deadline:
    time.sleep(0.1)
s.settimeout(60)
total = 0
try:
    while True:
        got = s.recv(1 << 20)
        if not got:
            break
        total += len(got)
except OSError:
    pass
print(total)
PY
stuck=$!
pids+=($stuck)
open_gate stuck 2
wait "$owner"
sum=$(python3 -c 'import hashlib
piece = bytes(range(256)) * 256
h = hashlib.md5()
for _ in range(20 * 16): h.update(piece)
print(h.hexdigest() + "  -")')
[ "$(cat "$work/owner.result")" = "200 $((20 << 20))" ] ||
    fail "a joiner that reads nothing: the owner got '$(cat "$work/owner.result")', not the whole 20 MiB"
[ "$(cat "$work/owner.sum")" = "$sum" ] || fail "a joiner that reads nothing: the owner's body is not the origin's"
touch "$work/read-now"
wait "$stuck"
got=$(cat "$work/stuck.count")
[ -n "$got" ] && [ "$got" -lt $((20 << 20)) ] ||
    fail "a joiner that reads nothing: it got $got bytes, not an answer cut short"
expect_hits "/stream/20?g=stuck" 1 "a joiner that reads nothing"

kill -0 "$engine_pid" || fail "the engine died"
finish
