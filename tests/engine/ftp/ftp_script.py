"""What the FTP scripts share: a raw control connection as a client (commands and their whole replies,
the data address a 227 names) and the command loop of the scripted servers."""
import re
import socket
import threading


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


def serve_forever(port, serve):
    """Accepts on 127.0.0.1:port for ever; serve(conn) runs for each connection on a thread of its own."""
    listener = socket.create_server(("127.0.0.1", port))
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def commands(conn):
    """The command word and line of each line the client sends, until it closes; USER and PASS are
    answered on the way (331, 230) and not given."""
    f = conn.makefile("rb")
    while line := f.readline():
        word = line.split()[0].upper() if line.split() else b""
        if word == b"USER":
            conn.sendall(b"331 password\r\n")
        elif word == b"PASS":
            conn.sendall(b"230 in\r\n")
        else:
            yield word, line
