"""Raw FTP dialogues with the proxy, as a table of cases, and hostile clients.

Usage: ftp-dialogues.py PLAIN FIXED DEFAULT_FIXED VSFTPD_PORT CLOSED_PORT SCRIPTED_PORT LOG_FOLDER WANT_SHA
PLAIN is a proxy without credentials, FIXED one with the pair pu/pp, DEFAULT_FIXED one with the same
pair and vsftpd as its default server; vsftpd listens on 127.0.0.2
and serves small.bin (WANT_SHA); SCRIPTED_PORT is the scripted server of ftp-scripted.py.
"""
import hashlib
import os
import re
import socket
import sys
import time

import script_client
from ftp_script import Session, passive_target
from script_client import read_all

plain, fixed, default_fixed, vs, closed, scripted = (int(a) for a in sys.argv[1:7])
logs, want_sha = sys.argv[7], sys.argv[8]
anonymous = "anonymous@127.0.0.2:%d" % vs


def check(name, condition, detail=""):
    script_client.check(condition, "%s: %s" % (name, detail))


# --- The table: each case is a port, the lines sent and a pattern for the last line of each reply.
# A pattern on the greeting comes first; "<closed>" stands for the proxy closing the connection.
ok_login = r"^230 "
cases = [
    ("greeting", plain, [(None, r"^220 Brackenfold Version [\d.]+ - FTP Proxy$")]),
    ("FEAT, AUTH TLS and SYST before login are refused, the login goes on", plain,
     [("FEAT", r"^530 Please login with USER and PASS\.$"), ("AUTH TLS", r"^530 Please login"),
      ("SYST", r"^530 "), ("USER anonymous@127.0.0.2:%d" % vs, r"^331 "), ("PASS x", ok_login)]),
    ("QUIT before login", plain, [("QUIT", r"^221 "), ("NOOP", r"^<closed>$")]),
    ("EPSV and EPRT are not implemented", plain,
     [("USER anonymous@127.0.0.2:%d" % vs, r"^331 "), ("PASS x", ok_login), ("EPSV", r"^502 Command not implemented\.$"),
      ("EPRT |1|127.0.0.1|5000|", r"^502 "), ("EPSV ALL", r"^502 "), ("PASV", r"^227 ")]),
    ("PORT only to the client itself, with numbers that are bytes", plain,
     [("USER anonymous@127.0.0.2:%d" % vs, r"^331 "), ("PASS x", ok_login),
      ("PORT 127,0,0,2,0,21", r"^504 Command not implemented for that parameter\.$"),
      ("PORT 10,0,0,1,4,1", r"^504 "), ("PORT 127,0,0,1,256,1", r"^504 "), ("PORT 127,0,0,1,4", r"^504 "),
      ("PORT", r"^"), ("port -1,0,0,1,4,1", r"^504 "), ("NOOP", r"^200 ")]),
    ("unreachable server", plain, [("USER a@127.0.0.1:%d" % closed, r"^553 Unable to connect\.  \S")]),
    ("unknown server", plain, [("USER a@no-such-host.invalid", r"^553 Unable to connect\.  ")]),
    ("no server named", plain, [("USER anonymous", r"^530 Login incorrect\.$")]),
    ("a port of 0 is port 21: closed here", plain, [("USER a@127.0.0.1:0", r"^553 ")]),
    ("command words in any case", fixed,
     [("uSeR pu", r"^331 Password required for pu\.$"), ("Pass pp", r"^230 User pu logged in\.$"),
      ("Site 127.0.0.2:%d" % vs, r"^220 "), ("USER anonymous", r"^331 "), ("PASS x", ok_login)]),
    ("joined login with the proxy's pair", fixed,
     [("USER anonymous@pu@127.0.0.2:%d" % vs, r"^331 "), ("PASS x@pp", ok_login)]),
    ("a wrong proxy password", fixed,
     [("USER anonymous@pu@127.0.0.2:%d" % vs, r"^331 "), ("PASS x@wrong", r"^530 Login incorrect\.$"),
      ("PASS x@pp", ok_login)]),
    ("a password does not log in a refused user", fixed,
     [("USER anonymous@intruder@127.0.0.2:%d" % vs, r"^530 Login incorrect\.$"), ("PASS x@pp", r"^530 "),
      ("PASS pp", r"^530 "), ("SYST", r"^530 Please login")]),
    ("the default server is not reached past the proxy's own login", default_fixed,
     [("USER anonymous", r"^530 Login incorrect\.$"), ("PASS x", r"^530 Login incorrect\.$"),
      ("SYST", r"^530 Please login")]),
    ("the default server after the proxy's own login", default_fixed,
     [("USER pu", r"^331 Password required for pu\.$"), ("PASS pp", r"^230 User pu logged in\.$"),
      ("USER anonymous", r"^331 Please specify"), ("PASS x", ok_login), ("SYST", r"^215 ")]),
    ("no proxy user where the service asks for one", fixed,
     [("USER anonymous@127.0.0.2:%d" % vs, r"^530 Login incorrect\.$")]),
]
for name, port, steps in cases:
    try:
        s = Session(port)
        for line, pattern in steps:
            lines = s.greeting if line is None else s.send(line)
            check(name, re.search(pattern, lines[-1]), "%r answered %r" % (line, lines))
        s.sock.close()
    except OSError as e:
        check(name, False, "socket error %s" % e)

# The server's greeting reaches the client as continuation lines of the answer to USER.
s = Session(plain)
lines = s.send("USER anonymous@127.0.0.2:%d" % vs)
check("greeting merged", lines[0] == "331-(vsFTPd 3.0.3)" and lines[-1].startswith("331 ") and len(lines) == 2,
      repr(lines))
s.sock.close()

# A wrong proxy password is event 23 in the service's log.
time.sleep(0.3)
log = open(os.path.join(logs, "FTP %d.log" % fixed), encoding="latin-1").read()
check("event 23 logged", re.search(r"\tAuthorization Failure\tpu\n", log), log[-500:])

# A stranger on a PASV listener gets nothing; the client then has its data.
s = Session(plain)
s.login(anonymous)
s.send("TYPE I")
host, port = passive_target(s.send("PASV"))
check("227 names the proxy's address on the client's side", host == "127.0.0.1", host)
stranger = socket.create_connection((host, port), timeout=10, source_address=("127.0.0.5", 0))
s.sock.sendall(b"RETR small.bin\r\n")
check("stranger gets nothing", read_all(stranger) == b"")
data = socket.create_connection((host, port), timeout=10)
got = read_all(data)
check("client after the stranger", hashlib.sha256(got).hexdigest() == want_sha, "%d bytes" % len(got))
check("transfer complete", s.reply()[-1].startswith("150 ") and s.reply()[-1].startswith("226 "))
s.sock.close()

# A stranger on a PORT listener (the server's side) gets nothing either: vsftpd's own connection
# still delivers the file to the client.
s = Session(plain)
s.login(anonymous)
s.send("TYPE I")
listener = socket.create_server(("127.0.0.1", 0))
lport = listener.getsockname()[1]
check("PORT to the client itself", s.send("PORT 127,0,0,1,%d,%d" % (lport >> 8, lport & 255))[-1].startswith("200 "))
s.sock.sendall(b"RETR small.bin\r\n")
conn, peer = listener.accept()
check("the active data connection comes from the proxy", peer[0] == "127.0.0.1", str(peer))
got = read_all(conn)
check("active RETR", hashlib.sha256(got).hexdigest() == want_sha, "%d bytes" % len(got))
s.sock.close()

# The scripted server: a 20 KiB greeting, a 227 with a number out of range, a 227 that names
# another host (the proxy connects to the control connection's server instead).
s = Session(plain)
lines = s.send("USER a@127.0.0.1:%d" % scripted)
while not lines[-1].startswith("331 ") and lines[-1] != "<closed>":
    lines = s.reply()
check("a greeting past 16 KiB goes on", lines[-1].startswith("331 "), repr(lines[-2:]))
check("scripted login", s.send("PASS x")[-1].startswith("230 "))
check("227 out of range", s.send("PASV")[-1].startswith("504 "))
reply = s.send("PASV")
target = passive_target(reply)
check("227 elsewhere is rewritten", target and target[0] == "127.0.0.1", repr(reply))
if target:
    data = socket.create_connection(target, timeout=10)
    check("227 elsewhere reaches the control server", read_all(data) == b"scripted data\r\n")
s.sock.close()

# Hostile clients: a line without end, one past the limit, binary junk, one byte at a time.
s = Session(plain)
s.sock.sendall(b"USER " + b"a" * 5000)
check("endless line", s.reply()[-1] == "500 Line too long." and s.closed())
s = Session(plain)
s.sock.sendall(b"X" * 6000 + b"\r\n")
check("long line", s.reply()[-1] == "500 Line too long.")
s = Session(plain)
s.sock.sendall(bytes(range(256)) * 8 + b"\r\n")
check("binary junk", s.reply()[-1].startswith("530 "))
s = Session(plain)
for b in ("USER anonymous@127.0.0.2:%d\r\nPASS x\r\nNOOP\r\n" % vs).encode():
    s.sock.send(bytes([b]))
lines = s.reply() + s.reply() + s.reply()
check("one byte at a time", lines[-1].startswith("200 "), repr(lines))
s.sock.close()

script_client.finish()
