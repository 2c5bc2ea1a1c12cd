# Changes a monitor engine switch as a person would, finding everything by name on the accessibility
# bus: "Advanced..." in the Status window, the "Server" tab of the sheet it opens, the "Allow remote
# advanced monitoring" box, then OK. A second monitor, connected to the engine on its own, must then
# hear the engine's notice. A picture of the screen with the page is kept.
# Usage: engine_pages_driver.py PROGRAM ENGINE_PORT PICTURE
import pyatspi, socket, struct, sys, time
import a11y
from a11y import act, fail

program, port, shot = sys.argv[1], int(sys.argv[2]), sys.argv[3]


def find(role, name, seconds=30):
    return a11y.find(program, role, name, seconds)


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


# The second monitor: framed messages, each a little-endian length and a text ending in NUL.
class Monitor:
    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.data = b""

    def next(self):
        while True:
            if len(self.data) >= 4:
                (length,) = struct.unpack("<I", self.data[:4])
                if len(self.data) >= 4 + length:
                    payload, self.data = self.data[4:4 + length], self.data[4 + length:]
                    return payload.split(b"\0", 1)[0].decode("latin-1")
            chunk = self.sock.recv(4096)
            if not chunk:
                fail("the engine closed the second monitor's connection")
            self.data += chunk

    def await_text(self, text):
        deadline = time.time() + 30
        while time.time() < deadline:
            if self.next() == text:
                return
        fail("the second monitor never heard %r" % text)


other = Monitor()
other.await_text("2010 1 + 0")

act(find(pyatspi.ROLE_PUSH_BUTTON, "Advanced...", 60), ("Press", "press", "click"))
act(find(pyatspi.ROLE_PAGE_TAB, "Server"), ("Press", "press", "click", "select"))
box = find(pyatspi.ROLE_CHECK_BOX, "Allow remote advanced monitoring")
# The page is usable once the engine's values came.
deadline = time.time() + 30
while time.time() < deadline and not box.getState().contains(pyatspi.STATE_ENABLED):
    time.sleep(0.1)
if checked(box):
    fail("the switch was on before the test")
act(box, ("Toggle", "toggle", "Press", "press", "click"))
deadline = time.time() + 10
while time.time() < deadline and not checked(box):
    time.sleep(0.1)
if not checked(box):
    fail("the switch did not turn on")
apply = find(pyatspi.ROLE_PUSH_BUTTON, "Apply")
deadline = time.time() + 10
while time.time() < deadline and not apply.getState().contains(pyatspi.STATE_ENABLED):
    time.sleep(0.1)
if not apply.getState().contains(pyatspi.STATE_ENABLED):
    fail("Apply is not live while the page holds a change")
a11y.screenshot(shot)
act(find(pyatspi.ROLE_PUSH_BUTTON, "OK"), ("Press", "press", "click"))
other.await_text("2010 1 + 1")
print("the second monitor heard the switch", flush=True)
