"""A scripted FTP server: a 20 KiB greeting, then PASV answered first with a number out of range,
then with a host that is not this server (its own data port behind it). Usage: ftp-scripted.py PORT"""
import socket
import sys

from ftp_script import commands, serve_forever


def serve(conn):
    conn.sendall(b"".join(b"220-%s\r\n" % (b"w" * 70) for _ in range(300)) + b"220 ready\r\n")
    passive = 0
    for word, _ in commands(conn):
        if word == b"PASV":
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


serve_forever(int(sys.argv[1]), serve)
