"""An origin for the prefetcher's tests: pages linking to each other, a redirect loop, a folder of
many linked pages and a slow download. Every request's path is appended to the log file as it
arrives; the greatest number of the many pages' requests waiting unanswered at once goes to the
log's ".open" file.
Usage: prefetch-origin.py PORTFILE LOGFILE"""
import http.server
import socketserver
import sys
import threading
import time

port_file, log_file = sys.argv[1], sys.argv[2]
lock = threading.Lock()
open_now = 0
open_most = 0


def page(body):
    return ("<html><body>" + body + "</body></html>").encode()


def pages(port):
    here = "127.0.0.1:%d" % port
    return {
        "/index.html": page(
            '<a href="a.html">a</a> <A HREF="/b.html">b</A> <a href="http://%s/c.html">c</a>'
            ' <a href="//%s/d.html#part">d</a> <a href="http://localhost:%d/other-host.html">x</a>'
            ' <a href="https://%s/secure.html">x</a> <a href="mailto:me@%s">x</a>'
            ' <a href="/query.html?x=1">x</a> <a href="/logout.html">x</a> <img src="/browser-image.gif">'
            ' <a href="/loop1.html">loop</a>' % (here, here, port, here, here)),
        "/a.html": page('<img src="/a-image.gif"> <a href="/deeper.html">deeper</a>'),
        "/b.html": page("b"), "/c.html": page("c"), "/d.html": page("d"),
        "/text.html": page('<a href="/t1.html">t1</a>'),
        "/t1.html": page('<img src="/t1-image.gif"> <iframe src="/t1-frame.html"></iframe>'),
        "/t1-frame.html": page("frame"),
        "/many.html": page("".join('<a href="/many/%d.html">%d</a>' % (i, i) for i in range(5000))),
        "/busy.html": page('<a href="/busy-link.html">x</a>'),
        "/busy-link.html": page("x"),
        "/task.html": page('<a href="/task-a.html">a</a> <a href="http://localhost:%d/task-b.html">b</a>' % port),
    }


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with lock:
            with open(log_file, "a") as f:
                f.write(self.path + "\n")
        self.answer()

    def wait_unanswered(self):
        """Holds a request open, unanswered, for a while, counting how many wait at once: until
        its answer starts no prefetch socket can have ended."""
        global open_now, open_most
        with lock:
            open_now += 1
            open_most = max(open_most, open_now)
            with open(log_file + ".open", "w") as f:
                f.write("%d\n" % open_most)
        time.sleep(0.05)
        with lock:
            open_now -= 1

    def answer(self):
        path = self.path.split("://", 1)[-1]
        path = path[path.find("/"):] if "://" in self.path else self.path
        moves = {"/loop1.html": "/loop2.html", "/loop2.html": "/loop1.html", "/moved.html": "/task.html"}
        if path in moves:
            self.send_response(302)
            self.send_header("Location", moves[path])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path == "/slow.bin":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", "80")
            self.end_headers()
            for _ in range(80):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.05)
            return
        if path.startswith("/many/"):
            self.wait_unanswered()
        body = self.server.pages.get(path, page("plain " + path))
        kind = "image/gif" if path.endswith(".gif") else "text/html"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT")
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 256


server = Server(("127.0.0.1", 0), Handler)
server.pages = pages(server.server_address[1])
with open(port_file, "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
