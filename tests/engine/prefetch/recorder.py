"""Listeners that stand for the machine's own services: each accepted connection appends the
listener's name to the log, then gets a small HTTP page.
Usage: recorder.py LOG READYFILE NAME=ADDRESS:PORT..."""
import socket
import sys
import threading

log_path, ready_file = sys.argv[1], sys.argv[2]
lock = threading.Lock()


def serve(name, listener):
    while True:
        conn, _ = listener.accept()
        with lock, open(log_path, "a") as f:
            f.write(name + "\n")
        conn.settimeout(2)
        try:
            conn.recv(65536)
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nok")
        except OSError:
            pass
        conn.close()


for listener_entry in sys.argv[3:]:
    name, _, where = listener_entry.partition("=")
    host, _, port = where.rpartition(":")
    listener = socket.create_server((host, int(port)))
    threading.Thread(target=serve, args=(name, listener), daemon=True).start()
open(ready_file, "w").close()
threading.Event().wait()
