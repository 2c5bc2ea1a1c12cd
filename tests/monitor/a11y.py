# What the monitor's desktop drivers share: a program's windows and widgets found by name on the
# accessibility bus, their actions run, and pictures of the screen.
import pyatspi, subprocess, sys, time


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def applications(program):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == program:
                app.clear_cache()
                yield app
        except Exception:
            continue


def window_titles(program):
    names = []
    for app in applications(program):
        try:
            for j in range(app.childCount):
                window = app.getChildAtIndex(j)
                window.clear_cache()
                names.append(window.name)
        except Exception:
            continue
    return names


def descendants(node, depth=0):
    if node is None or depth > 30:
        return
    try:
        node.clear_cache()
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def find(program, role, name, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for app in applications(program):
            for node in descendants(app):
                try:
                    if node.getRole() == role and node.name == name and node.getState().contains(pyatspi.STATE_SHOWING):
                        return node
                except Exception:
                    continue
        time.sleep(0.1)
    fail("nothing named %r with role %s" % (name, role))


def act(node, names=("Press", "press", "click")):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in names:
            action.doAction(i)
            return
    fail("%r offers none of %r" % (node.name, names))


def screenshot(path):
    # xwd fails (BadMatch) when a window changes size while it reads: the next try finds it still.
    for attempt in range(10):
        if subprocess.run(["sh", "-c", "xwd -root | xwdtopnm 2>/dev/null | pnmtopng > '%s'" % path],
                          stderr=subprocess.DEVNULL).returncode == 0:
            return
        time.sleep(0.2)
