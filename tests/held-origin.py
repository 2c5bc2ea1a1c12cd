# An origin for many held connections: keeps each one until its client goes; with "echo" it answers
# each connection's bytes with the same bytes, otherwise it drops them.
# Usage: python3 held-origin.py PORT [echo]
import selectors, socket, sys

echo = len(sys.argv) > 2 and sys.argv[2] == "echo"
listener = socket.create_server(("127.0.0.1", int(sys.argv[1])), backlog=4096)
listener.setblocking(False)
sel = selectors.DefaultSelector()
sel.register(listener, selectors.EVENT_READ)
while True:
    for key, _ in sel.select():
        if key.fileobj is listener:
            try:
                while True:
                    conn, _ = listener.accept()
                    conn.setblocking(False)
                    sel.register(conn, selectors.EVENT_READ)
            except BlockingIOError:
                pass
            continue
        try:
            data = key.fileobj.recv(4096)
        except OSError:
            data = b""
        if data:
            if echo:
                key.fileobj.send(data)
        else:
            sel.unregister(key.fileobj)
            key.fileobj.close()
