"""BIND and UDP ASSOCIATE from scripted clients against a running SOCKS service on loopback.
Usage: socks-commands.py SOCKS_PORT UDP_ECHO_PORT (a UDP echo on 127.0.0.1). Prints one FAIL line
per failed check; exits 1 when any failed."""
import socket
import struct
import sys
import time

from script_client import check, connect, finish, read_exact

proxy, udp_echo = (int(a) for a in sys.argv[1:3])


def v5_reply(s):
    """(code, address, port) of a 10-byte SOCKS 5 reply, or None."""
    reply = read_exact(s, 10)
    if len(reply) != 10 or reply[0] != 5 or reply[3] != 1:
        return None
    return reply[1], socket.inet_ntoa(reply[4:8]), struct.unpack(">H", reply[8:10])[0]


def v4_reply(s):
    reply = read_exact(s, 8)
    if len(reply) != 8 or reply[0] != 0:
        return None
    return reply[1], socket.inet_ntoa(reply[4:8]), struct.unpack(">H", reply[2:4])[0]


def v5_command(cmd, address="0.0.0.0", port=0):
    s = connect(proxy)
    s.sendall(b"\x05\x01\x00" + bytes([5, cmd, 0, 1]) + socket.inet_aton(address) + struct.pack(">H", port))
    check(read_exact(s, 2) == b"\x05\x00", f"command {cmd}: method reply")
    return s


def refused(address, port, within=3):
    """Nobody takes a connection at the address any more (it may take a moment to close)."""
    deadline = time.time() + within
    while time.time() < deadline:
        try:
            c = socket.create_connection((address, port), timeout=1)
        except OSError:
            return True
        c.settimeout(1)
        try:
            gone = c.recv(1) == b""
        except (ConnectionResetError, socket.timeout):
            gone = True
        c.close()
        if gone:
            return True
        time.sleep(0.05)
    return False


def both_ways(client, peer, what):
    client.sendall(b"to the peer " + what.encode())
    check(read_exact(peer, 12 + len(what)) == b"to the peer " + what.encode(), f"{what}: client to peer")
    peer.sendall(b"to the client")
    check(read_exact(client, 13) == b"to the client", f"{what}: peer to client")


# --- BIND, SOCKS 5: two replies, the second with the caller's address; data both ways; only the
# first caller is taken; the caller's close reaches the client.
s = v5_command(2, "127.0.0.1", 21)
first = v5_reply(s)
check(first is not None and first[0] == 0 and first[2] != 0, f"SOCKS 5 BIND first reply: {first}")
if first and first[0] == 0:
    peer = connect(first[2], first[1])
    second = v5_reply(s)
    check(second == (0,) + peer.getsockname(), f"SOCKS 5 BIND second reply {second}, caller {peer.getsockname()}")
    both_ways(s, peer, "SOCKS 5 BIND")
    check(refused(first[1], first[2]), "SOCKS 5 BIND: a second caller is refused")
    peer.close()
    check(read_exact(s, 1) == b"", "SOCKS 5 BIND: the caller's close reaches the client")
s.close()

# --- BIND, SOCKS 4, with bytes right behind the request: they reach the caller first.
s = connect(proxy)
s.sendall(bytes([4, 2]) + struct.pack(">H", 21) + socket.inet_aton("127.0.0.1") + b"user\0" + b"early")
first = v4_reply(s)
check(first is not None and first[0] == 90 and first[2] != 0, f"SOCKS 4 BIND first reply: {first}")
if first and first[0] == 90:
    peer = connect(first[2], first[1])
    second = v4_reply(s)
    check(second == (90,) + peer.getsockname(), f"SOCKS 4 BIND second reply {second}, caller {peer.getsockname()}")
    check(read_exact(peer, 5) == b"early", "SOCKS 4 BIND: bytes behind the request reach the caller")
    both_ways(s, peer, "SOCKS 4 BIND")
    peer.close()
s.close()

# --- BIND: the listener goes with the connection when nobody called.
s = v5_command(2)
first = v5_reply(s)
check(first is not None and first[0] == 0, f"BIND without a caller: {first}")
s.close()
if first and first[0] == 0:
    check(refused(first[1], first[2]), "BIND: the listener closes with its connection")


# --- UDP ASSOCIATE.
def header(host, port):
    if isinstance(host, bytes):
        return bytes([0, 0, 0, 3, len(host)]) + host + struct.pack(">H", port)
    return bytes([0, 0, 0, 1]) + socket.inet_aton(host) + struct.pack(">H", port)


def udp_socket(timeout=2):
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.bind(("127.0.0.1", 0))
    u.settimeout(timeout)
    return u


def answer(u):
    try:
        return u.recv(65536)
    except (socket.timeout, ConnectionRefusedError):
        return None


def associate(client_port=0):
    s = v5_command(3, "0.0.0.0", client_port)
    reply = v5_reply(s)
    check(reply is not None and reply[0] == 0 and reply[2] != 0, f"UDP ASSOCIATE reply: {reply}")
    return s, (reply[1], reply[2]) if reply else None


# The request names no port: the client's first datagram names it. Answers carry the header the
# client wrote, the name's letters as written.
control, relay = associate()
u = udp_socket()
for host in ("127.0.0.1", b"LocalHost"):
    h = header(host, udp_echo)
    u.sendto(h + b"ping", relay)
    got = answer(u)
    check(got == h + b"ping", f"UDP to {host!r}: answer {got!r}")

# A destination that cannot be reached costs the association nothing but its datagrams: a name that
# does not resolve, and a port where nobody listens (refused by a later read's error). A connection
# that a fault ends goes a second after it.
gone_port = udp_socket().getsockname()[1]
for host, port in ((b"no-such-host.invalid", udp_echo), ("127.0.0.1", gone_port), ("127.0.0.1", gone_port)):
    u.sendto(header(host, port) + b"lost", relay)
    time.sleep(0.2)
time.sleep(1.5)
u.sendto(header("127.0.0.1", udp_echo) + b"on", relay)
check(answer(u) == header("127.0.0.1", udp_echo) + b"on", "the association after unreachable destinations")

# Short and malformed headers are dropped; the association and a second one go on meanwhile.
control2, relay2 = associate()
u2 = udp_socket()
bad = [b"", b"\0", b"\0\0\0", b"\0\0\0\x01\x7f\0", b"\0\0\0\x03\x09short", b"\0\0\0\x03\0" + struct.pack(">H", udp_echo),
       b"\0\0\0\x04" + bytes(10), b"\0\0\0\x07" + bytes(6), b"\0\0\x01" + header("127.0.0.1", udp_echo)[3:] + b"frag"]
for datagram in bad:
    u.sendto(datagram, relay)
    u2.sendto(header("127.0.0.1", udp_echo) + b"beside", relay2)
    check(answer(u2) == header("127.0.0.1", udp_echo) + b"beside", f"second client beside {datagram!r}")
u.settimeout(0.5)
check(answer(u) is None, "malformed headers get no answer")
u.settimeout(2)
u.sendto(header("127.0.0.1", udp_echo) + b"after", relay)
check(answer(u) == header("127.0.0.1", udp_echo) + b"after", "the association after malformed headers")

# Another port of the client's address is not the client.
stranger = udp_socket(0.5)
stranger.sendto(header("127.0.0.1", udp_echo) + b"stranger", relay)
check(answer(stranger) is None, "a datagram from another port is dropped")

# Host names that differ in letter case are two destinations: two remote sockets.
watcher = udp_socket()
port = watcher.getsockname()[1]
for host in (b"localhost", b"LOCALHOST", b"localhost"):
    u.sendto(header(host, port) + host, relay)
sources = {}
for _ in range(3):
    try:
        data, source = watcher.recvfrom(100)
        sources.setdefault(data, set()).add(source)
    except socket.timeout:
        break
check(len(sources.get(b"localhost", ())) == 1 and len(sources.get(b"LOCALHOST", ())) == 1
      and sources[b"localhost"] != sources[b"LOCALHOST"], f"remote sockets by host text: {sources}")

# The request names the client's port: datagrams from it are relayed.
u3 = udp_socket()
control3, relay3 = associate(u3.getsockname()[1])
u3.sendto(header("127.0.0.1", udp_echo) + b"named port", relay3)
check(answer(u3) == header("127.0.0.1", udp_echo) + b"named port", "UDP with the port named in the request")

# The relay ends with its control connection.
control.close()
u.settimeout(0.5)
gone = False
for _ in range(20):
    u.sendto(header("127.0.0.1", udp_echo) + b"late", relay)
    if answer(u) is None:
        gone = True
        break
check(gone, "the relay ends with its control connection")
u2.sendto(header("127.0.0.1", udp_echo) + b"still", relay2)
check(answer(u2) == header("127.0.0.1", udp_echo) + b"still", "the other association stays")
for s in (control2, control3):
    s.close()
finish()
