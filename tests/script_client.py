"""What the scripted clients of the script tests share: checks that collect failures, a loopback
connection, and reading exact counts, up to a text or up to the peer's close. script-helpers.sh puts
this folder on PYTHONPATH."""
import socket
import sys
import time

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def finish():
    sys.exit(1 if failures else 0)


def connect(port, host="127.0.0.1", timeout=10):
    s = socket.create_connection((host, port), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_exact(s, n):
    """n bytes, or fewer when the peer closed, reset or went quiet first."""
    data = b""
    while len(data) < n:
        try:
            got = s.recv(n - len(data))
        except (ConnectionResetError, socket.timeout):
            break
        if not got:
            break
        data += got
    return data


def read_until(s, text, data=b""):
    """What came until `text` first stands in it (after `data`, read before); the peer's close or
    silence before it fails."""
    while text not in data:
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            chunk = b""
        assert chunk, "missing %r; got %r" % (text, data[-300:])
        data += chunk
    return data


def read_all(s):
    """Everything up to the peer's close; a reset or time-out ends it too."""
    data = b""
    try:
        while chunk := s.recv(65536):
            data += chunk
    except OSError:
        pass
    return data


def send_bytewise(s, data, pause=0.002):
    """One byte a send, so that the peer meets every split."""
    for b in data:
        s.send(bytes([b]))
        time.sleep(pause)


def talk(port, pieces, pause=0.0, timeout=10):
    """Sends each piece on a fresh connection, `pause` seconds apart, and returns all that came
    back up to the close (or `timeout` seconds of silence)."""
    s = connect(port, timeout=timeout)
    for piece in pieces:
        s.sendall(piece)
        time.sleep(pause)
    return read_all(s)
