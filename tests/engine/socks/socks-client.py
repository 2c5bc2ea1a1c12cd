"""Scripted SOCKS clients against a running service: the reply codes as a table, and hostile
negotiations. Usage: socks-client.py PLAIN_PORT FIXED_PORT ECHO_PORT CLOSED_PORT. Prints one
FAIL line per failed check; exits 1 when any failed."""
import socket
import struct
import sys
import threading
import time

from script_client import check, connect, finish, read_exact

plain, fixed, echo, closed = (int(a) for a in sys.argv[1:5])


def closes(s, within=5):
    """The service ends the connection (close or reset) without answering more."""
    s.settimeout(within)
    try:
        return s.recv(1) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


def v5_request(cmd, host, port):
    if isinstance(host, bytes):
        return bytes([5, cmd, 0, 3, len(host)]) + host + struct.pack(">H", port)
    return bytes([5, cmd, 0, 1]) + socket.inet_aton(host) + struct.pack(">H", port)


def v4_request(cmd, port, ip="127.0.0.1", user=b"", host=None):
    if host is not None:
        return bytes([4, cmd]) + struct.pack(">H", port) + bytes([0, 0, 0, 1]) + user + b"\0" + host + b"\0"
    return bytes([4, cmd]) + struct.pack(">H", port) + socket.inet_aton(ip) + user + b"\0"


def v5_code(request, service=plain):
    s = connect(service)
    s.sendall(b"\x05\x01\x00")
    if read_exact(s, 2) != b"\x05\x00":
        return None, s
    s.sendall(request)
    reply = read_exact(s, 10)
    return (reply[1] if len(reply) == 10 and reply[0] == 5 else None), s


def v4_code(request):
    s = connect(plain)
    s.sendall(request)
    reply = read_exact(s, 8)
    return (reply[1] if len(reply) == 8 and reply[0] == 0 else None), s


def echoes(s, payload=b"ping"):
    s.sendall(payload)
    return read_exact(s, len(payload)) == payload


# --- Reply codes.
table = [
    ("SOCKS 5 to a closed port", lambda: v5_code(v5_request(1, "127.0.0.1", closed)), 4),
    ("SOCKS 5 to a name that does not resolve", lambda: v5_code(v5_request(1, b"no-such-host.invalid", echo)), 4),
    ("SOCKS 5 unknown command", lambda: v5_code(v5_request(9, "127.0.0.1", echo)), 7),
    ("SOCKS 5 IPv6 address", lambda: v5_code(bytes([5, 1, 0, 4]) + bytes(16) + struct.pack(">H", echo)), 8),
    ("SOCKS 5 to a banned site", lambda: v5_code(v5_request(1, b"www.blocked.test", echo)), 2),
    ("SOCKS 5 CONNECT", lambda: v5_code(v5_request(1, "127.0.0.1", echo)), 0),
    ("SOCKS 4 to a closed port", lambda: v4_code(v4_request(1, closed)), 91),
    ("SOCKS 4A to a name that does not resolve", lambda: v4_code(v4_request(1, echo, host=b"no-such-host.invalid")), 91),
    ("SOCKS 4 unknown command", lambda: v4_code(v4_request(9, echo)), 91),
    ("SOCKS 4A to a banned site", lambda: v4_code(v4_request(1, echo, host=b"www.blocked.test")), 93),
    ("SOCKS 4 CONNECT", lambda: v4_code(v4_request(1, echo)), 90),
    ("SOCKS 4A CONNECT", lambda: v4_code(v4_request(1, echo, host=b"localhost")), 90),
]
for name, run, expected in table:
    code, s = run()
    check(code == expected, f"{name}: reply {code}, expected {expected}")
    s.close()

# After a failure reply a SOCKS 5 client may start again on the same connection.
code, s = v5_code(bytes([5, 1, 0, 4]) + bytes(16) + b"\0\x50")
s.sendall(b"\x05\x01\x00" + v5_request(1, "127.0.0.1", echo))
again = read_exact(s, 12)
check(again[:2] == b"\x05\x00" and again[2:4] == b"\x05\x00", f"new greeting after reply 8: {again!r}")
check(echoes(s), "relay after a new greeting")
s.close()

# So also after a connect that failed later, and with a name resolved meanwhile.
code, s = v5_code(v5_request(1, "127.0.0.1", closed))
s.sendall(b"\x05\x01\x00" + v5_request(1, b"lOcalhost", echo) + b"early")
again = read_exact(s, 12)
check(code == 4 and again[:4] == b"\x05\x00\x05\x00" and read_exact(s, 5) == b"early",
      f"new greeting, request by name and data after reply 4: {code}, {again!r}")
s.close()

# A greeting without the required method gets 5 255.
s = connect(plain)
s.sendall(b"\x05\x01\x02")
check(read_exact(s, 2) == b"\x05\xff", "method 2 alone on a service without authentication")
s.close()

# --- Credentials (fixed pair alice/s3cret).
def login(user, password):
    s = connect(fixed)
    s.sendall(b"\x05\x02\x00\x02")
    if read_exact(s, 2) != b"\x05\x02":
        return None, s
    s.sendall(bytes([1, len(user)]) + user + bytes([len(password)]) + password)
    return read_exact(s, 2), s


answer, s = login(b"alice", b"s3cret")
check(answer == b"\x01\x00", f"right pair: {answer!r}")
s.sendall(v5_request(1, "127.0.0.1", echo))
check(read_exact(s, 10)[:2] == b"\x05\x00" and echoes(s), "relay after the right pair")
s.close()
for user, password in ((b"alice", b"S3cret"), (b"Alice", b"s3cret"), (b"", b"")):
    answer, s = login(user, password)
    check(answer == b"\x01\x01" and closes(s), f"wrong pair {user!r}/{password!r}: {answer!r}")
    s.close()

# --- Hostile input. A relay stays open beside every case and must keep answering.
code, beside = v5_code(v5_request(1, "127.0.0.1", echo))
check(code == 0, "the connection beside")


def every_byte_alone(data, s):
    for b in data:
        s.sendall(bytes([b]))
        time.sleep(0.005)


s = connect(plain)
every_byte_alone(b"\x05\x01\x00", s)
check(read_exact(s, 2) == b"\x05\x00", "greeting in 1-byte pieces")
every_byte_alone(v5_request(1, b"localhost", echo), s)
check(read_exact(s, 10)[:2] == b"\x05\x00" and echoes(s), "SOCKS 5 request in 1-byte pieces")
s.close()
s = connect(plain)
every_byte_alone(v4_request(1, echo, user=b"someone", host=b"localhost"), s)
check(read_exact(s, 8)[:2] == b"\x00\x5a" and echoes(s), "SOCKS 4A request in 1-byte pieces")
s.close()
s = connect(fixed)
every_byte_alone(b"\x05\x01\x02" + b"\x01\x05alice\x06s3cret", s)
check(read_exact(s, 4) == b"\x05\x02\x01\x00", "credentials in 1-byte pieces")
s.close()

# Several messages and the first data in one write: each answered, the data delivered.
s = connect(plain)
s.sendall(b"\x05\x01\x00" + v5_request(1, "127.0.0.1", echo) + b"early")
check(read_exact(s, 12)[:4] == b"\x05\x00\x05\x00" and read_exact(s, 5) == b"early",
      "SOCKS 5 greeting, request and data in one write")
s.close()
s = connect(fixed)
s.sendall(b"\x05\x01\x02\x01\x05alice\x06s3cret" + v5_request(1, "127.0.0.1", echo) + b"early")
check(read_exact(s, 14)[:6] == b"\x05\x02\x01\x00\x05\x00" and read_exact(s, 5) == b"early",
      "greeting, credentials, request and data in one write")
s.close()
s = connect(plain)
s.sendall(v4_request(1, echo) + b"early")
check(read_exact(s, 8)[:2] == b"\x00\x5a" and read_exact(s, 5) == b"early", "SOCKS 4 request and data in one write")
s.close()

# Messages that cannot be valid end the connection; nothing waits on them.
cases = [
    ("NMETHODS 255 with three methods, then a close", b"\x05\xff\x00\x01\x02", True),
    ("NMETHODS 0", b"\x05\x00", False),
    ("a first byte that is no SOCKS version", b"GET / HTTP/1.0\r\n\r\n", False),
    ("a 64 KiB user ID without NUL", b"\x04\x01\x00\x50\x7f\x00\x00\x01" + b"u" * 65536, False),
    ("a 4A host name past 255 bytes", v4_request(1, echo)[:4] + b"\0\0\0\1u\0" + b"h" * 300, False),
]
for name, data, half_close in cases:
    s = connect(plain)
    try:
        s.sendall(data)
    except (BrokenPipeError, ConnectionResetError):
        pass
    if half_close:
        s.shutdown(socket.SHUT_WR)
    check(closes(s), name)
    s.close()
# Past the greeting.
for name, request in (("ATYP 3 with length 0", b"\x05\x01\x00\x03\x00\x00\x50"),
                      ("an unknown address type", b"\x05\x01\x00\x07\x00\x00\x00\x00\x00\x50")):
    s = connect(plain)
    s.sendall(b"\x05\x01\x00" + request)
    check(read_exact(s, 2) == b"\x05\x00" and closes(s), name)
    s.close()
# ULEN past the end of what is sent, then a close.
s = connect(fixed)
s.sendall(b"\x05\x01\x02\x01\xc8abc")
s.shutdown(socket.SHUT_WR)
check(read_exact(s, 2) == b"\x05\x02" and closes(s), "ULEN past the end, then a close")
s.close()

check(echoes(beside, b"still there"), "the connection beside after the hostile cases")
beside.close()
finish()
