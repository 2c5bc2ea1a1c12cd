# Drives the tray menu as a person would, finding its entries by name on the accessibility bus: a
# right click on the icon (xdotool), the "Brackenfold" submenu, a picture of the open menu, then
# "Shut Down Brackenfold". Qt lists no popup on the bus's tree, so the menus are reached through the
# focus events of their items. Usage: tray_menu_driver.py ICON_X ICON_Y PICTURE
import pyatspi, subprocess, sys, time
from gi.repository import GLib

icon_x, icon_y, shot = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
ITEM = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM)
sources = []

def on_event(event):
    sources.append(event.source)

def children(node):
    try:
        node.clear_cache()
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []

def named(name):
    # The items of every menu a focus event came from, newest first.
    for source in reversed(sources):
        try:
            menu = source if source.getRole() != pyatspi.ROLE_MENU_ITEM else source.parent
        except Exception:
            continue
        for child in children(menu):
            try:
                if child.name == name and child.getRole() in ITEM:
                    return child
            except Exception:
                pass
    return None

def pump(seconds, until=lambda: False):
    context = GLib.MainContext.default()
    deadline = time.time() + seconds
    while time.time() < deadline and not until():
        context.iteration(False)
        time.sleep(0.02)

def click(node):
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(ext.x + ext.width // 2), str(ext.y + ext.height // 2), "click", "1"], check=True)

def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)

pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused", "focus:",
                                       "object:state-changed:selected", "object:active-descendant-changed")
item = None
for attempt in range(3):
    xdo("mousemove", str(icon_x), str(icon_y), "click", "3")
    pump(1.5)
    xdo("key", "Down")
    pump(5, lambda: named("Brackenfold") is not None)
    sub = named("Brackenfold")
    if sub is None:
        xdo("key", "Escape")
        pump(1)
        continue
    click(sub)
    pump(1.5)
    xdo("key", "Down")
    pump(5, lambda: named("Shut Down Brackenfold") is not None)
    item = named("Shut Down Brackenfold")
    if item is not None:
        break
    # The first opening shows the list the engine gave during its splash: close and open again.
    xdo("key", "Escape", "Escape")
    pump(1)
if item is None:
    print("FAIL no Shut Down Brackenfold", flush=True)
    sys.exit(1)
subprocess.run(["sh", "-c", "xwd -root | xwdtopnm 2>/dev/null | pnmtopng > '%s'" % shot], check=True)
click(item)
print("clicked Shut Down Brackenfold", flush=True)
