"""A scripted FTP server with implicit TLS on its control connection. With "other-cert" it agrees to
PROT P and then serves each data connection with another certificate; with "refuse" it refuses PROT P
and serves its data plain. Usage: ftp-tls-scripted.py PORT MODE CERT KEY OTHER_CERT OTHER_KEY"""
import socket
import ssl
import sys

from ftp_script import commands, serve_forever

port, mode, cert, key, other_cert, other_key = sys.argv[1], sys.argv[2], *sys.argv[3:7]
control_tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
control_tls.load_cert_chain(cert, key)
data_tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
data_tls.load_cert_chain(other_cert, other_key)


def serve(raw):
    try:
        conn = control_tls.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError):
        return
    conn.sendall(b"220 scripted tls\r\n")
    data = None
    for word, _ in commands(conn):
        if word == b"PBSZ":
            conn.sendall(b"200 PBSZ=0\r\n")
        elif word == b"PROT":
            conn.sendall(b"200 PROT now Private.\r\n" if mode == "other-cert" else b"534 No protection here.\r\n")
        elif word == b"PASV":
            data = socket.create_server(("127.0.0.1", 0))
            p = data.getsockname()[1]
            conn.sendall(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (p >> 8, p & 255))
        elif word == b"RETR" and data:
            conn.sendall(b"150 here\r\n")
            peer, _ = data.accept()
            try:
                if mode == "other-cert":
                    peer = data_tls.wrap_socket(peer, server_side=True)
                peer.sendall(b"scripted secret\r\n")
                peer.close()
                conn.sendall(b"226 done\r\n")
            except (ssl.SSLError, OSError):
                conn.sendall(b"426 data connection failed\r\n")
            data.close()
            data = None
        elif word == b"QUIT":
            conn.sendall(b"221 bye\r\n")
            break
        else:
            conn.sendall(b"200 ok\r\n")
    conn.close()


serve_forever(int(port), serve)
