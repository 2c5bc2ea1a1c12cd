# A slow origin that logs every request it gets, one line each ("METHOD PATH PORT") to LOG, on two
# ports. Every answer waits a second first (the query "?s=N": N seconds; "?g=GATE": until the file
# GATE appears beside LOG). /slow/NAME answers with a 4 KiB body made of NAME and the request's
# X-Api-Key ("NAME-KEY"); /trickle/NAME sends its header and half of that body, waits as long again
# (or for GATE-rest), then the rest; /stream/MIB sends MIB MiB in 64 KiB pieces as fast as the
# reader takes them; /cookie/NAME is /slow/NAME with a Set-Cookie line, /nostore/NAME with
# "Cache-Control: no-store", /private/NAME with "private", /vary/NAME a page any cache may keep
# for ten minutes with "Vary: X-Api-Key", /public/NAME the same without Vary (both with a fixed
# Last-Modified, and 304 to any If-Modified-Since, so a kept copy is confirmed). Other answers forbid
# reuse unchecked, so that each request a proxy passes on reaches this log (ORIGIN_CACHE_CONTROL
# puts another value there). ORIGIN_ADDRESS is the address to listen on (127.0.0.1).
# Usage: python3 shared-fetch-origin.py LOG PORT1 PORT2
import http.server, os, sys, threading, time

log_path = sys.argv[1]
cache_control = os.environ.get("ORIGIN_CACHE_CONTROL", "no-cache")
address = os.environ.get("ORIGIN_ADDRESS", "127.0.0.1")
own_cache_control = {"nostore": "no-store", "private": "private, max-age=600", "vary": "max-age=600",
                     "public": "max-age=600"}
log_lock = threading.Lock()


class Origin(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def note(self):
        with log_lock, open(log_path, "a") as log:
            log.write(f"{self.command} {self.path} {self.server.server_port}\n")

    @staticmethod
    def wait(gate, hold):
        if not gate:
            time.sleep(hold)
            return
        deadline = time.time() + 60
        while not os.path.exists(gate) and time.time() < deadline:
            time.sleep(0.05)

    def answer(self):
        self.note()
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        path, _, query = self.path.partition("?")
        hold = float(query[2:]) if query.startswith("s=") else 1.0
        gate = os.path.join(os.path.dirname(log_path), query[2:]) if query.startswith("g=") else None
        self.wait(gate, hold)
        parts = path.split("/")
        kind, name = (parts[1], parts[2]) if len(parts) > 2 else ("", "")
        if kind == "stream":
            total = int(name) << 20
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(total))
            self.send_header("Cache-Control", cache_control)
            self.end_headers()
            piece = bytes(range(256)) * 256
            for _ in range(total // len(piece)):
                self.wfile.write(piece)
            return
        if kind in ("vary", "public") and self.headers.get("If-Modified-Since"):
            self.send_response(304)
            self.end_headers()
            return
        key = self.headers.get("X-Api-Key")
        mark = f"{name}-{key}" if key else name
        body = (mark * (4096 // max(len(mark), 1) + 1))[:4096].encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", own_cache_control.get(kind, cache_control))
        if kind == "cookie":
            self.send_header("Set-Cookie", f"session={name}")
        if kind == "vary":
            self.send_header("Vary", "X-Api-Key")
        if kind in ("vary", "public"):
            self.send_header("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT")
        self.end_headers()
        if kind == "trickle":
            self.wfile.write(body[:2048])
            self.wfile.flush()
            self.wait(gate and gate + "-rest", hold)
            body = body[2048:]
        self.wfile.write(body)

    do_GET = answer
    do_POST = answer


class Server(http.server.ThreadingHTTPServer):
    # Fifty browsers at once must not lose their connects.
    request_queue_size = 256
    daemon_threads = True


servers = [Server((address, int(port)), Origin) for port in sys.argv[2:]]
for server in servers[1:]:
    threading.Thread(target=server.serve_forever, daemon=True).start()
servers[0].serve_forever()
