#!/usr/bin/env bash
# The DHCP server end to end, with the engine in one network namespace and the clients in another,
# joined by a veth pair (nothing of the machine's own network is touched). macvlan cards on the
# client side stand for several computers. busybox udhcpc and dhclient (own scripts and lease
# files) get a scope address with mask, lease time, DNS server, server identifier and the global
# options; an address that answers the echo and an excluded one are skipped; reservations match
# their MAC written in several spellings; dhclient -r removes its lease from the services file; the
# configuration port answers while DISCOVERs wait on echoes; crafted datagrams get their drop,
# ignore or reply, and a relay its answer; a restart drops expired leases.
# Needs root for the namespaces; exits 77 (skipped) without them.
set -uo pipefail
source "$(dirname "$0")/../../script-helpers.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v busybox >/dev/null || ! command -v dhclient >/dev/null; then
    echo "SKIP: needs root, busybox (udhcpc) and dhclient (isc-dhcp-client)"
    exit 77
fi
use_scratch
check_name="DHCP clients" check_log="$work/engine.log"
# The client side: .10 answers echoes; each macvlan card is one more computer.
dhcp_lan dh 10.77.0.1 7 10.77.0.10

root="$work/root"
data="$root/Brackenfold/Data"
config_port=$(free_port)
start() {
    engine_netns=$srv start_engine_with "$root" "$check_log" "$config_port" "$@" || return 1
    for _ in $(seq 100); do
        grep -q "Listening on port $config_port" "$check_log" && return 0
        sleep 0.1
    done
    fail "the engine did not start"
    return 1
}
start dhcp 10.77.0.1:10.77.0.10:10.77.0.30:1 dhcp-exclude 10.77.0.11-10.77.0.11 \
    dhcp-reserve 02-AA-BB-CC-DD-03=10.77.0.25 dhcp-reserve 02aa.bbcc.dd04=10.77.0.26 \
    dhcp-reserve "02 aa bb cc dd 05=10.77.0.27" dns-on 10.77.0.1:10.77.0.1 || finish

# The clients' scripts write what they were given, and configure nothing.
cat >"$work/udhcpc.sh" <<'SH'
#!/bin/sh
[ "$1" = bound ] && echo "ip=$ip mask=$subnet lease=$lease dns=$dns server=$serverid ntp=$ntpsrv domain=$domain" >"$OUT"
exit 0
SH
# dhclient hands its script an environment of its own: the folder is written into it.
cat >"$work/dhclient.sh" <<SH
#!/bin/sh
case "\$reason" in BOUND|RENEW|REBOOT)
    echo "ip=\$new_ip_address mask=\$new_subnet_mask lease=\$new_dhcp_lease_time dns=\$new_domain_name_servers server=\$new_dhcp_server_identifier ntp=\$new_ntp_servers domain=\$new_domain_name" >"$work/\$interface.got";;
esac
exit 0
SH
chmod +x "$work/udhcpc.sh" "$work/dhclient.sh"
echo 'request subnet-mask, domain-name, domain-name-servers, ntp-servers;' >"$work/dhclient.conf"
udhcpc_on() { OUT="$work/$1.got" in_cli busybox udhcpc -i "$1" -f -q -n -t 4 -T 3 -O ntpsrv -O domain -s "$work/udhcpc.sh" >"$work/$1.log" 2>&1; }
got() { cat "$work/$1.got" 2>/dev/null; }
expect_got() {
    local card=$1 want=$2
    [ "$(got "$card")" = "$want" ] || fail "$card got '$(got "$card")', expected '$want'"
}
granted="mask=255.255.255.0 lease=60 dns=10.77.0.1 server=10.77.0.1 ntp=10.77.0.1 domain=lan.test"

# udhcpc: .10 answers its echo and .11 is excluded. Meanwhile the configuration port answers a login.
login_ms() {
    in_srv python3 - "$config_port" <<'PY'
import socket, struct, sys, time
def frame(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data
start = time.monotonic()
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
s.sendall(frame("42 ") + frame("43 "))
s.recv(4)
print(int((time.monotonic() - start) * 1000))
PY
}
udhcpc_on pc1 &
client=$!
sleep 0.5
ms=$(login_ms)
[ -n "$ms" ] && [ "$ms" -lt 200 ] || fail "the configuration port took ${ms:-forever} ms while DISCOVERs waited on echoes"
wait "$client"
expect_got pc1 "ip=10.77.0.12 $granted"

# dhclient: the next free address; then -r releases it and the services file forgets the card.
# dhclient_on CARD ARGS...: once (-1) it stays in the background after its lease, until -r ends it.
dhclient_on() {
    in_cli dhclient "${@:2}" -sf "$work/dhclient.sh" -lf "$work/$1.leases" \
        -pf "$work/$1.pid" -cf "$work/dhclient.conf" "$1" >"$work/$1.log" 2>&1
}
dhclient_on pc2 -1
expect_got pc2 "ip=10.77.0.13 $granted"
# has_lease CARD-NUMBER: the services file holds a lease of the card's hardware address.
has_lease() { python3 -c 'import sys; sys.exit(0 if bytes.fromhex("02aabbccdd0"+sys.argv[1]) in open(sys.argv[2],"rb").read() else 1)' "$1" "$data/Brackenfold.Proxies"; }
sleep 1.5
has_lease 2 || fail "the acknowledged lease of pc2 is not in the services file"
dhclient_on pc2 -r
sleep 1.5
has_lease 2 && fail "dhclient -r left its lease in the services file"

# Reservations by MAC in three spellings; the reserved addresses go to no one else.
for n in 3 4 5; do udhcpc_on "pc$n"; done
expect_got pc3 "ip=10.77.0.25 $granted"
expect_got pc4 "ip=10.77.0.26 $granted"
expect_got pc5 "ip=10.77.0.27 $granted"

# Crafted datagrams from pc6: what each gets back (a message type, or nothing).
in_cli python3 - >"$work/crafted.txt" <<'PY'
import socket, struct, time
MAC = bytes.fromhex("02aabbccdd06")
def frame(options, giaddr=b"\0" * 4, cookie=b"\x63\x82\x53\x63", xid=1, size=300):
    head = struct.pack("!BBBBIHH", 1, 1, 6, 0, xid, 0, 0x8000) + b"\0" * 12 + giaddr
    body = head + MAC + b"\0" * 10 + b"\0" * 192 + cookie + options
    return body + b"\0" * max(0, size - len(body))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b"pc6")
s.bind(("", 68))
DISCOVER = b"\x35\x01\x01"
cases = [
    ("short", frame(DISCOVER + b"\xff")[:299]),
    ("no cookie", frame(DISCOVER + b"\xff", cookie=b"\0\0\0\0")),
    ("pads", frame(b"\0" * 20 + DISCOVER + b"\0\0\xff")),
    ("option past the end", frame(DISCOVER + b"\x0c\xffabc")),
    ("1500 bytes", frame(DISCOVER + b"\xff", size=1500)),
    ("foreign giaddr", frame(DISCOVER + b"\xff", giaddr=socket.inet_aton("192.0.2.1"))),
    ("unknown type", frame(b"\x35\x01\x09\xff")),
]
for n, (name, data) in enumerate(cases):
    data = data[:4] + struct.pack("!I", 100 + n) + data[8:]
    s.sendto(data, ("255.255.255.255", 67))
    s.settimeout(3.5)
    answer = "nothing"
    try:
        while True:
            reply, _ = s.recvfrom(2048)
            if struct.unpack("!I", reply[4:8])[0] == 100 + n and reply[0] == 2:
                at = reply.find(b"\x35\x01", 240)
                answer = "type %d, %d bytes" % (reply[at + 2], len(reply))
                break
    except socket.timeout:
        pass
    print("%s: %s" % (name, answer))
# Through a relay at the client side's .10: the answer comes back to it on the server port.
relay = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
relay.bind(("10.77.0.10", 67))
relay.settimeout(3.5)
data = frame(DISCOVER + b"\xff", giaddr=socket.inet_aton("10.77.0.10"))
relay.sendto(data[:4] + struct.pack("!I", 200) + data[8:], ("10.77.0.1", 67))
try:
    reply = relay.recv(2048)
    print("relayed: type %d at the relay" % reply[reply.find(b"\x35\x01", 240) + 2])
except socket.timeout:
    print("relayed: nothing")
PY
expected_crafted="short: nothing
no cookie: nothing
pads: type 2, 300 bytes
option past the end: type 2, 300 bytes
1500 bytes: type 2, 300 bytes
foreign giaddr: nothing
unknown type: nothing
relayed: type 2 at the relay"
[ "$(cat "$work/crafted.txt")" = "$expected_crafted" ] || fail "crafted datagrams: $(cat "$work/crafted.txt")"

# A restart drops the leases that ran out (a minute each): pc1's is gone once pc7's is saved.
in_srv kill "$engine_pid"
wait "$engine_pid"
sleep 62
start || finish
udhcpc_on pc7
[ -n "$(got pc7)" ] || fail "pc7 got no lease after the restart"
sleep 1.5
has_lease 7 || fail "pc7's lease is not in the services file"
has_lease 1 && fail "pc1's expired lease outlived the restart"
finish
