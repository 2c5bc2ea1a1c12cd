"""An origin for the prefetch bench: every page takes 200 ms, and every request's path is appended
to the log as it arrives. /NAME/index.html links to /NAME/page1.html .. /NAME/page20.html; every
page may be kept for an hour.
Usage: prefetch-origin.py PORT LOGFILE [DELAY_S] [LINKS]"""
import http.server
import socketserver
import sys
import threading
import time

port, log_file = int(sys.argv[1]), sys.argv[2]
delay = float(sys.argv[3]) if len(sys.argv) > 3 else 0.2
links = int(sys.argv[4]) if len(sys.argv) > 4 else 20
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("://", 1)[-1]
        path = path[path.find("/"):] if "://" in self.path else self.path
        with lock, open(log_file, "a") as f:
            f.write(path + "\n")
        time.sleep(delay)
        folder = path[: path.rfind("/") + 1]
        if path.endswith("/index.html"):
            body = "".join('<a href="%spage%d.html">page %d</a>\n' % (folder, n, n) for n in range(1, links + 1))
        else:
            body = "<p>" + path + "</p>\n" + "x" * 4000
        body = ("<html><body>\n" + body + "</body></html>\n").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT")
        self.send_header("Cache-Control", "max-age=3600")
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 256


Server(("127.0.0.1", port), Handler).serve_forever()
