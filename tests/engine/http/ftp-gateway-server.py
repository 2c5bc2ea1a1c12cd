#!/usr/bin/env python3
"""A scripted FTP server for the ftp:// gateway's test. The user name picks the behaviour:
multi  - greeting and login replies of many lines, some without a code;
dos    - a Windows server with DOS listings;
other  - a 227 that names another address than the server's own (only the port may be used);
die    - RETR sends a tenth of the size it announced, then both connections die;
long   - a listing with a 64 KiB line;
home   - the login lands in /home/home (the browser is sent below it);
mute   - no reply after USER: the server stops answering in the middle of the dialogue.
Every command is logged to the file given as the second argument, "user command" a line, and
"user closed" when the client closes the control connection.
With "silent" after the address the server accepts and never greets.
Usage: ftp-gateway-server.py PORT LOG [ADDRESS [silent]]"""
import socket
import sys
import threading

port, log_path = int(sys.argv[1]), sys.argv[2]
address = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
silent = sys.argv[4:5] == ["silent"]
log_lock = threading.Lock()
DIE_SIZE = 1000000


def log(user, line):
    with log_lock, open(log_path, "a") as f:
        f.write("%s %s\n" % (user, line))


def listing(user):
    if user == "dos":
        return ("01-31-20  02:30PM       <DIR>          Program Files\r\n"
                "12-01-1999  12:05AM              1234 old.txt\r\n")
    if user == "long":
        return ("-rw-r--r-- 1 u g 5 Mar 01 12:34 " + "n" * 65536 + "\r\n"
                "-rw-r--r-- 1 u g 7 Mar 01 12:34 short.txt\r\n")
    return "-rw-r--r-- 1 u g 5 Mar 01 12:34 f.txt\r\n"


def serve(conn):
    f = conn.makefile("rb")
    user, data_listener = "", None

    def send(text):
        conn.sendall(text.encode("utf-8"))

    if silent:
        while f.readline():
            pass
        log("-", "closed")
        conn.close()
        return
    send("220-Welcome <b>&\r\n  no code on this line\r\n220 ready\r\n")
    while line := f.readline():
        text = line.decode("utf-8", "replace").rstrip("\r\n")
        word, _, arg = text.partition(" ")
        word = word.upper()
        log(user, text)
        if word == "USER":
            user = arg
            if user != "mute":
                send("331 password\r\n")
        elif word == "PASS":
            send("230-one\r\n230-two\r\n230 in\r\n" if user == "multi" else "230 in\r\n")
        elif word == "SYST":
            send("215 Windows_NT\r\n" if user == "dos" else "215 UNIX Type: L8\r\n")
        elif word == "PWD":
            send('257 "/home/home" is current\r\n' if user == "home" else '257 "/" is current\r\n')
        elif word in ("TYPE", "CWD"):
            send("200 ok\r\n" if word == "TYPE" else "250 ok\r\n")
        elif word == "SIZE":
            send("213 %d\r\n" % (DIE_SIZE if user == "die" else 5))
        elif word == "MDTM":
            send("213 20200131143000\r\n")
        elif word == "PASV":
            data_listener = socket.create_server((address, 0))
            p = data_listener.getsockname()[1]
            host = "192,0,2,1" if user == "other" else address.replace(".", ",")
            send("227 Entering Passive Mode (%s,%d,%d)\r\n" % (host, p >> 8, p & 255))
        elif word in ("LIST", "RETR"):
            send("150 here\r\n")
            data, _ = data_listener.accept()
            if word == "LIST":
                data.sendall(listing(user).encode("utf-8"))
            elif user == "die":
                data.sendall(b"d" * (DIE_SIZE // 10))
                data.close()
                conn.close()
                return
            else:
                data.sendall(b"12345")
            data.close()
            send("226 done\r\n")
        elif word == "QUIT":
            send("221 bye\r\n")
            break
        else:
            send("502 no\r\n")
    else:
        log(user, "closed")
    conn.close()


listener = socket.create_server((address, port))
while True:
    c, _ = listener.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
