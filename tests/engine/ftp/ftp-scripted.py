"""A scripted FTP server: a 20 KiB greeting, then PASV answered first with a number out of range,
then with a host that is not this server (its own data port behind it). Usage: ftp-scripted.py PORT"""
import socket
import sys
import threading


def serve(conn):
    f = conn.makefile("rb")
    conn.sendall(b"".join(b"220-%s\r\n" % (b"w" * 70) for _ in range(300)) + b"220 ready\r\n")
    passive = 0
    while line := f.readline():
        word = line.split()[0].upper() if line.split() else b""
        if word == b"USER":
            conn.sendall(b"331 password\r\n")
        elif word == b"PASS":
            conn.sendall(b"230 in\r\n")
        elif word == b"PASV":
            passive += 1
            if passive == 1:
                conn.sendall(b"227 Entering Passive Mode (127,0,0,1,999,1)\r\n")
                continue
            data = socket.create_server(("127.0.0.1", 0))
            port = data.getsockname()[1]
            conn.sendall(b"227 Entering Passive Mode (10,9,9,9,%d,%d)\r\n" % (port >> 8, port & 255))
            peer, _ = data.accept()
            peer.sendall(b"scripted data\r\n")
            peer.close()
            data.close()
        else:
            conn.sendall(b"500 unknown\r\n")
    conn.close()


listener = socket.create_server(("127.0.0.1", int(sys.argv[1])))
while True:
    c, _ = listener.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
