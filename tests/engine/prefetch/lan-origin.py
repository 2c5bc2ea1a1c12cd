"""A LAN computer's servers for the prefetch guard test: a web origin and a small FTP server on one
address. /index.html links to /page.html, whose img, iframe and link tags name the URLs given on the
command line, then /allowed.gif last; /index2.html links to /after.html. The FTP server lists one page, f.html. Every HTTP request line
and every FTP command goes to the log as it arrives ("http LINE" / "ftp LINE"); the two ports go to
the port file once both listen.
Usage: lan-origin.py ADDRESS PORTFILE LOG URL..."""
import http.server
import os
import socket
import socketserver
import sys
import threading

address, port_file, log_path, targets = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
log_lock = threading.Lock()


def log(line):
    with log_lock, open(log_path, "a") as f:
        f.write(line + "\n")


def tag(number, url):
    kind = number % 3
    if kind == 0:
        return '<img src="%s">' % url
    if kind == 1:
        return '<iframe src="%s"></iframe>' % url
    return '<link rel="stylesheet" href="%s">' % url


PAGES = {
    "/index.html": '<a href="/page.html">page</a>',
    "/page.html": " ".join(tag(i, url) for i, url in enumerate(targets)) + ' <img src="/allowed.gif">',
    "/allowed.gif": "gif",
    "/index2.html": '<a href="/after.html">after</a>',
    "/after.html": "after",
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        log("http " + self.requestline)
        body = PAGES.get(self.path)
        if body is None:
            self.send_error(404)
            return
        data = ("<html><body>%s</body></html>" % body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "image/gif" if self.path.endswith(".gif") else "text/html")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT")
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


FTP_REPLIES = {
    "USER": "331 password",
    "PASS": "230 in",
    "SYST": "215 UNIX Type: L8",
    "PWD": '257 "/" is current',
    "TYPE": "200 ok",
    "CWD": "250 ok",
}


def serve_ftp(conn):
    f = conn.makefile("rb")
    data_listener = None

    def send(text):
        conn.sendall(text.encode())

    send("220 ready\r\n")
    while line := f.readline():
        text = line.decode("utf-8", "replace").rstrip("\r\n")
        log("ftp " + text)
        word = text.partition(" ")[0].upper()
        if word in FTP_REPLIES:
            send(FTP_REPLIES[word] + "\r\n")
        elif word == "PASV":
            data_listener = socket.create_server((address, 0))
            p = data_listener.getsockname()[1]
            send("227 Entering Passive Mode (%s,%d,%d)\r\n" % (address.replace(".", ","), p >> 8, p & 255))
        elif word == "LIST" and data_listener:
            send("150 here\r\n")
            data, _ = data_listener.accept()
            data.sendall(b"-rw-r--r-- 1 u g 5 Mar 01 12:34 f.html\r\n")
            data.close()
            send("226 done\r\n")
        elif word == "QUIT":
            send("221 bye\r\n")
            break
        else:
            send("502 no\r\n")
    conn.close()


def ftp_loop(listener):
    while True:
        c, _ = listener.accept()
        threading.Thread(target=serve_ftp, args=(c,), daemon=True).start()


web = Server((address, 0), Handler)
ftp = socket.create_server((address, 0))
threading.Thread(target=ftp_loop, args=(ftp,), daemon=True).start()
with open(port_file + ".tmp", "w") as f:
    f.write("%d %d\n" % (web.server_address[1], ftp.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
web.serve_forever()
