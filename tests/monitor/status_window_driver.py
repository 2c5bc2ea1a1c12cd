# Reads the Status window's title on the accessibility bus, as a screen reader would: waits for each
# expected title in turn among the program's top-level windows, keeps a picture of the screen for
# each, and, after each but the last, touches a file so the test can change the engine's world.
# Usage: status_window_driver.py PROGRAM SHOT_PREFIX TITLE [TITLE...]; step files are SHOT_PREFIX-N.seen
import sys, time
from a11y import screenshot, window_titles

program, prefix, titles = sys.argv[1], sys.argv[2], sys.argv[3:]


seen = []
for step, title in enumerate(titles, 1):
    deadline = time.time() + 60
    while time.time() < deadline:
        seen = window_titles(program)
        if title in seen:
            break
        time.sleep(0.1)
    if title not in seen:
        print("FAIL step %d: no window titled %r; windows: %r" % (step, title, seen), flush=True)
        sys.exit(1)
    print("seen %r" % title, flush=True)
    screenshot("%s-%d.png" % (prefix, step))
    open("%s-%d.seen" % (prefix, step), "w").close()
