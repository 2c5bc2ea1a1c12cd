#!/usr/bin/env bash
# No proxy service carries a LAN client to the machine's loopback or to the engine's own services:
# a network namespace joined by a veth pair stands in for a LAN computer. From it, the HTTP proxy
# answers 403 with a page saying why to tunnels and requests aimed at loopback (by address or by a
# name that resolves there) and at the configuration port on the machine's LAN address, and port
# mappings whose remote end is on loopback carry nothing, the SOCKS proxy refuses such
# destinations (SOCKS 5 reply 2, SOCKS 4 reply 93) and the FTP proxy answers a login naming them 553. The machine's own programs keep every
# one of these ways. The LAN address appears only after the engine first looked at its addresses,
# as a card that comes up late does.
# Usage: loopback-guard.sh ADDMAPPING (the program that adds a mapping through the configuration port).
# Needs root for the namespace; exits 77 (skipped) without it.
set -uo pipefail
add_mapping="$1"
bin="$BUILD_BIN"
source "$(dirname "$0")/../http/proxy-peers.sh"

need_netns

use_scratch
check_name="loopback guard" check_log="$work/root.log"
lan_addresses || { echo "SKIP: no free 10.77.x.0/24 for the LAN computer"; exit 77; }
engine_ip=$lan_host_ip

# peer.py: speaks to the engine as a client would and prints one word of what happened, for each
# line of tab-separated arguments it reads: one process on the machine and one in the LAN namespace
# answer every check, so that no check waits for a Python to start on a loaded machine. Answers are
# awaited for up to 30 s and come at once; only a datagram that must not come back is awaited for
# WAIT seconds (the first argument), as long as the engine takes to drop it when working.
#   WAIT freeport HOST 0 -> a port free on HOST below the range for outgoing connections
#   WAIT reach HOST PORT -> "reached" once a connection to HOST:PORT succeeds, or "unreachable"
#   WAIT http PROXY PORT REQUEST -> "<status> banned" / "<status> other" / "closed"; the answer itself
#                               goes to $ANSWER for the failure report.
#   WAIT config HOST PORT [CONNECT-TARGET PROXYPORT] -> "login" / "closed" / "silent" / "http <status>"
#   WAIT udp HOST PORT -> "echo" / "silent"
#   WAIT socks4|socks5 HOST PORT TARGET TARGETPORT -> the reply code, or "closed"
#   WAIT socks5bind HOST PORT TARGET TARGETPORT -> BIND's first reply code, or "closed"
#   WAIT socks5udp HOST PORT TARGET TARGETPORT -> "echo" / "silent": a datagram through a UDP association
#   WAIT ftp HOST PORT TARGET TARGETPORT -> the code of the FTP proxy's answer to USER, or "closed"
cat >"$work/peer.py" <<'PY'
import os, random, socket, struct, sys, time
BANNED = b"own addresses and services cannot be reached from the local network"
ANSWERED = 30
def frame(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data
def read_answer(s):
    data = b""
    s.settimeout(ANSWERED)
    try:
        while True:
            got = s.recv(65536)
            if not got:
                break
            data += got
            if b"\r\n\r\n" in data and (BANNED in data or b"200 Connection established" in data):
                break
    except socket.timeout:
        pass
    return data
def status(data):
    line = data.split(b"\r\n", 1)[0].split()
    return line[1].decode() if len(line) > 1 else "closed"
def check(argv):
    wait, mode, host, port = float(argv[0]), argv[1], argv[2], int(argv[3])
    if mode == "freeport":
        while True:
            p = random.randrange(20000, 32000)
            with socket.socket() as probe:
                try:
                    probe.bind((host, p))
                except OSError:
                    continue
            print(p)
            return
    if mode == "reach":
        deadline = time.time() + ANSWERED
        while True:
            try:
                socket.create_connection((host, port), timeout=1).close()
                print("reached")
                return
            except OSError:
                if time.time() > deadline:
                    print("unreachable")
                    return
                time.sleep(0.1)
    if mode == "udp":
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.settimeout(wait)
        s.sendto(b"ping", (host, port))
        try:
            print("echo" if s.recv(100) == b"ping" else "other")
        except socket.timeout:
            print("silent")
        return
    s = socket.create_connection((host, port), timeout=ANSWERED)
    if mode == "ftp":
        f = s.makefile("rb")
        f.readline()
        s.sendall(("USER anonymous@%s:%s\r\n" % (argv[4], argv[5])).encode())
        line = f.readline()
        print(line[:3].decode() if line else "closed")
        return
    if mode.startswith("socks"):
        target, tport = argv[4], int(argv[5])
        try:
            if mode in ("socks5bind", "socks5udp"):
                cmd = 2 if mode == "socks5bind" else 3
                s.sendall(b"\x05\x01\x00" + bytes([5, cmd, 0, 1]) + socket.inet_aton(target) + struct.pack(">H", tport))
                reply = s.recv(2) and s.recv(10)
                if mode == "socks5bind" or len(reply) < 10 or reply[1] != 0:
                    print(reply[1] if len(reply) > 1 else "closed")
                    return
                u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                u.settimeout(wait)
                name = argv[6].encode()
                u.sendto(bytes([0, 0, 0, 3, len(name)]) + name + struct.pack(">H", int(argv[7])) + b"ping",
                         (socket.inet_ntoa(reply[4:8]), struct.unpack(">H", reply[8:10])[0]))
                try:
                    print("echo" if u.recv(100).endswith(b"ping") else "other")
                except socket.timeout:
                    print("silent")
                return
            if mode == "socks5":
                s.sendall(b"\x05\x01\x00" + bytes([5, 1, 0, 3, len(target)]) + target.encode() + struct.pack(">H", tport))
                reply = s.recv(2) and s.recv(10)
                print(reply[1] if len(reply) > 1 else "closed")
            else:
                s.sendall(bytes([4, 1]) + struct.pack(">H", tport) + bytes([0, 0, 0, 1]) + b"\0" + target.encode() + b"\0")
                reply = s.recv(8)
                print(reply[1] if len(reply) > 1 else "closed")
        except (socket.timeout, ConnectionResetError):
            print("closed")
        return
    if mode == "http":
        s.sendall(argv[4].encode().replace(b"|", b"\r\n") + b"\r\n\r\n")
        data = read_answer(s)
        open(os.environ["ANSWER"], "wb").write(data)
        print("closed" if not data else status(data) + (" banned" if BANNED in data else " other"))
        return
    if len(argv) > 4:
        s.sendall(("CONNECT %s HTTP/1.1\r\nHost: %s\r\n\r\n" % (argv[4], argv[4])).encode())
        data = read_answer(s)
        if status(data) != "200":
            print("http " + status(data))
            return
    s.sendall(frame("42 test") + frame("43 test"))
    s.settimeout(ANSWERED)
    try:
        data = s.recv(4096)
        print("login" if b"36 1 + 1" in data else ("closed" if not data else "other"))
    except socket.timeout:
        print("silent")
    except ConnectionResetError:
        print("closed")
for line in sys.stdin:
    try:
        check(line.rstrip("\n").split("\t"))
    except Exception:
        print("failed")
    sys.stdout.flush()

PY
export ANSWER="$work/answer"
# start_peer NAME [NETNS]: peer.py as $NAME_in / $NAME_out, the descriptors of its questions and answers.
start_peer() {
    mkfifo "$work/$1.in" "$work/$1.out"
    ${2:+ip netns exec "$2"} python3 "$work/peer.py" <"$work/$1.in" >"$work/$1.out" 2>"$work/$1.err" &
    pids+=($!)
    exec {in}>"$work/$1.in" {out}<"$work/$1.out"
    printf -v "$1_in" %s "$in"
    printf -v "$1_out" %s "$out"
}
# ask NAME ARGS...: one check by that peer; $wait is how long a datagram that must not come back is
# awaited.
ask() {
    local in="$1_in" out="$1_out" answer=failed
    shift
    : >"$ANSWER"
    (IFS=$'\t'; echo "${wait:-30}"$'\t'"$*") >&"${!in}"
    read -r answer <&"${!out}"
    echo "$answer"
}
peer() { ask local "$@"; }
in_lan() { ask lan "$@"; }
expect() {  # expect WHAT GOT WANTED; a wrong HTTP answer is shown, to tell whose it was
    [ "$2" = "$3" ] && return
    fail "$1: got '$2', expected '$3'"
    [[ "$2" =~ ^[0-9]{3}\  ]] && head -c 800 "$ANSWER" | tr -d '\r' >&2 && echo >&2
}

start_peer local
# The helpers' free ports come from the peer as well.
free_port() { ask local freeport 127.0.0.1 0; }
start_nginx 1 || exit 1
engine_started=$SECONDS
start_engine "$work/root" "" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }
udp_echo=$(free_port)
socat UDP4-RECVFROM:"$udp_echo",bind=127.0.0.1,fork PIPE &
pids+=($!)
# One on every address, for what the LAN may reach through SOCKS UDP.
udp_echo_any=$(free_port)
socat UDP4-RECVFROM:"$udp_echo_any",fork PIPE &
pids+=($!)

# Mappings: to the configuration port on loopback, to nginx on loopback by address and by name, and
# to the configuration port on the LAN address; a UDP mapping to an echo on loopback.
map_config=$(free_port) map_nginx=$(free_port) map_name=$(free_port) map_lan_config=$(free_port)
map_udp=$(free_port) socks=$(free_port) ftp=$(free_port)
"$add_mapping" "$config_port" tcp "$map_config" 127.0.0.1 "$config_port" || fail "mapping to the config port"
"$add_mapping" "$config_port" tcp "$map_nginx" 127.0.0.1 "$nginx_port" || fail "mapping to nginx"
"$add_mapping" "$config_port" tcp "$map_name" localhost "$nginx_port" || fail "mapping to nginx by name"
"$add_mapping" "$config_port" tcp "$map_lan_config" "$engine_ip" "$config_port" || fail "mapping to the LAN config port"
"$add_mapping" "$config_port" udp "$map_udp" 127.0.0.1 "$udp_echo" || fail "UDP mapping"
"$add_mapping" "$config_port" socks "$socks" - - || fail "SOCKS proxy"
"$add_mapping" "$config_port" ftp "$ftp" - - || fail "FTP proxy"
for p in "$map_config" "$map_nginx" "$map_name" "$map_lan_config" "$socks" "$ftp"; do
    wait_listening "$p" 5 "$engine_pid" || fail "the engine's mapping does not listen on $p"
done

get() { echo "GET http://$1/cache/page.html HTTP/1.1|Host: $1|Connection: close"; }
tunnel() { echo "CONNECT $1 HTTP/1.1|Host: $1"; }

# The machine itself: every way works as before (and the engine looks at its addresses meanwhile).
for _ in 1 2; do
    expect "local GET to loopback" "$(peer http 127.0.0.1 "$engine_port" "$(get "127.0.0.1:$nginx_port")")" "200 other"
done
expect "the page is cached" "$(origin_requests /cache/page.html)" 1
expect "local tunnel to the config port" "$(peer config 127.0.0.1 "$engine_port" "127.0.0.1:$config_port")" login
expect "local mapping to the config port" "$(peer config 127.0.0.1 "$map_config")" login
expect "local UDP mapping to loopback" "$(peer udp 127.0.0.1 "$map_udp")" echo
expect "local SOCKS 5 to the config port" "$(peer socks5 127.0.0.1 "$socks" 127.0.0.1 "$config_port")" 0
expect "local SOCKS 4A to localhost" "$(peer socks4 127.0.0.1 "$socks" localhost "$nginx_port")" 90

# The LAN computer comes up.
lan_netns || { fail "the LAN computer's namespace"; finish; }
start_peer lan "$netns"
expect "the LAN reaches the engine" "$(in_lan reach "$engine_ip" "$engine_port")" reached

# Through the HTTP proxy from the LAN: a table of request and answer. The cached copy of the page
# on loopback stays with the machine too.
while IFS='|' read -r what request; do
    expect "LAN $what" "$(in_lan http "$engine_ip" "$engine_port" "$request")" "403 banned"
done <<EOF
tunnel to 127.0.0.1:config|$(tunnel "127.0.0.1:$config_port")
tunnel to the LAN address:config|$(tunnel "$engine_ip:$config_port")
tunnel to a mapping's port on the LAN address|$(tunnel "$engine_ip:$map_config")
tunnel to localhost:config|$(tunnel "localhost:$config_port")
tunnel to 0.0.0.0:config|$(tunnel "0.0.0.0:$config_port")
GET to 127.0.0.1|$(get "127.0.0.1:$nginx_port")
GET to localhost|$(get "localhost:$nginx_port")
GET to 127.1|$(get "127.1:$nginx_port")
GET to 2130706433|$(get "2130706433:$nginx_port")
GET to 127.8.9.10|$(get "127.8.9.10:$nginx_port")
EOF
expect "LAN tunnel to ::1" "$(in_lan http "$engine_ip" "$engine_port" "$(tunnel "[::1]:$config_port")" |
    grep -c '^200')" 0
expect "LAN config login through a tunnel" "$(in_lan config "$engine_ip" "$engine_port" "127.0.0.1:$config_port")" \
    "http 403"

# Straight to the configuration port the LAN is refused (remote configuration is off) ...
expect "LAN straight to the config port" "$(in_lan config "$engine_ip" "$config_port")" closed
# ... and so through every mapping that ends on this machine.
expect "LAN mapping to 127.0.0.1:config" "$(in_lan config "$engine_ip" "$map_config")" closed
expect "LAN mapping to the LAN address:config" "$(in_lan config "$engine_ip" "$map_lan_config")" closed
expect "LAN mapping to nginx on loopback" "$(in_lan http "$engine_ip" "$map_nginx" "GET /cache/page.html HTTP/1.0")" closed
expect "LAN mapping to localhost" "$(in_lan http "$engine_ip" "$map_name" "GET /cache/page.html HTTP/1.0")" closed
expect "LAN UDP mapping to loopback" "$(wait=2 in_lan udp "$engine_ip" "$map_udp")" silent
# SOCKS from the LAN: by address and by name, loopback and the machine's own services.
for target in "127.0.0.1 $config_port" "localhost $nginx_port" "$engine_ip $config_port" "127.8.9.10 $nginx_port" \
    "0.0.0.0 $config_port"; do
    # shellcheck disable=SC2086
    expect "LAN SOCKS 5 to $target" "$(in_lan socks5 "$engine_ip" "$socks" $target)" 2
    # shellcheck disable=SC2086
    expect "LAN SOCKS 4A to $target" "$(in_lan socks4 "$engine_ip" "$socks" $target)" 93
    # shellcheck disable=SC2086
    expect "LAN FTP login to $target" "$(in_lan ftp "$engine_ip" "$ftp" $target)" 553
done
# BIND for a caller on loopback, and UDP datagrams to loopback by address and by name; the LAN
# address of a program that is not the engine's stays open to them.
expect "LAN SOCKS 5 BIND for 127.0.0.1" "$(in_lan socks5bind "$engine_ip" "$socks" 127.0.0.1 21)" 2
for target in "127.0.0.1 $udp_echo" "localhost $udp_echo"; do
    # shellcheck disable=SC2086
    expect "LAN SOCKS 5 UDP to $target" "$(wait=2 in_lan socks5udp "$engine_ip" "$socks" 0.0.0.0 0 $target)" silent
done
expect "LAN SOCKS 5 UDP to the LAN address" \
    "$(in_lan socks5udp "$engine_ip" "$socks" 0.0.0.0 0 "$engine_ip" "$udp_echo_any")" echo
expect "local SOCKS 5 UDP to localhost" "$(peer socks5udp 127.0.0.1 "$socks" 0.0.0.0 0 localhost "$udp_echo")" echo

# The machine itself, with the LAN card up, still has every way.
expect "local GET to localhost" "$(peer http 127.0.0.1 "$engine_port" "$(get "localhost:$nginx_port")")" "200 other"
expect "local mapping to nginx by name" "$(peer http 127.0.0.1 "$map_name" "GET /cache/page.html HTTP/1.0")" "200 other"
kill -0 "$engine_pid" 2>/dev/null || fail "the engine died"
# The engine's output names the refusals in a line a minute at most, however many there were.
refusals=$(grep -c "status: Refused $lan_ip a connection to .*: this machine's own addresses and services are not reachable from the LAN." "$check_log")
[ "$refusals" -ge 1 ] && [ "$refusals" -le $(((SECONDS - engine_started) / 60 + 1)) ] ||
    fail "$refusals lines naming refusals in $((SECONDS - engine_started)) s"
finish
