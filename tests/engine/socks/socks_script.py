"""What the scripted SOCKS clients share: checks that collect failures, a loopback connection and
reading an exact count of bytes."""
import socket
import sys

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def connect(port, host="127.0.0.1", timeout=10):
    s = socket.create_connection((host, port), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_exact(s, n):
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


def finish():
    sys.exit(1 if failures else 0)
