"""A raw FTP control connection for the FTP scripts: commands and their whole replies, and the data
address a 227 names."""
import re
import socket


class Session:
    def __init__(self, port, source="127.0.0.1"):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0))
        self.file = self.sock.makefile("rb")
        self.greeting = self.reply()

    def reply(self):
        """The reply's lines up to its last; "<closed>" last when the connection ended first."""
        lines = []
        while True:
            line = self.file.readline()
            if not line:
                lines.append("<closed>")
                return lines
            lines.append(line.decode("latin-1").rstrip("\r\n"))
            if re.match(r"^\d{3} ", lines[-1]):
                return lines

    def send(self, line):
        self.sock.sendall(line.encode("latin-1") + b"\r\n")
        return self.reply()

    def login(self, user, password="x"):
        self.send("USER " + user)
        return self.send("PASS " + password)

    def closed(self):
        try:
            return self.sock.recv(1) == b""
        except OSError:
            return True


def passive_target(lines):
    """(address, port) of the 227 that ends the reply, or None."""
    m = re.search(r"\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)", lines[-1])
    if not m:
        return None
    n = [int(x) for x in m.groups()]
    return "%d.%d.%d.%d" % tuple(n[:4]), n[4] * 256 + n[5]
