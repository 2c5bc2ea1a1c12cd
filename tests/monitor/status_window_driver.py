# Reads the Status window's title on the accessibility bus, as a screen reader would: waits for each
# expected title in turn among the program's top-level windows, keeps a picture of the screen for
# each, and, after each but the last, touches a file so the test can change the engine's world.
# Usage: status_window_driver.py PROGRAM SHOT_PREFIX TITLE [TITLE...]; step files are SHOT_PREFIX-N.seen
import pyatspi, subprocess, sys, time

program, prefix, titles = sys.argv[1], sys.argv[2], sys.argv[3:]


def windows():
    names = []
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            app.clear_cache()
            if app is None or app.name != program:
                continue
            for j in range(app.childCount):
                window = app.getChildAtIndex(j)
                window.clear_cache()
                names.append(window.name)
        except Exception:
            continue
    return names


seen = []
for step, title in enumerate(titles, 1):
    deadline = time.time() + 60
    while time.time() < deadline:
        seen = windows()
        if title in seen:
            break
        time.sleep(0.1)
    if title not in seen:
        print("FAIL step %d: no window titled %r; windows: %r" % (step, title, seen), flush=True)
        sys.exit(1)
    print("seen %r" % title, flush=True)
    # xwd fails (BadMatch) when a window changes size while it reads: the next try finds it still.
    for attempt in range(10):
        shot = subprocess.run(["sh", "-c", "xwd -root | xwdtopnm 2>/dev/null | pnmtopng > '%s-%d.png'" % (prefix, step)],
                              stderr=subprocess.DEVNULL)
        if shot.returncode == 0:
            break
        time.sleep(0.2)
    open("%s-%d.seen" % (prefix, step), "w").close()
