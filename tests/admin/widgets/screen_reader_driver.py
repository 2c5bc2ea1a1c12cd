# Reads the login window as a screen reader does, on the accessibility bus: each field must be
# labelled by its label, and named by it (a combo box is named by its text, so only the relation
# counts there). Exits 77 when the bus does not answer, 1 on a field read wrongly.
# Usage: screen_reader_driver.py PROGRAM WINDOW LABEL...
import pyatspi, sys, time

program, window, labels = sys.argv[1], sys.argv[2], sys.argv[3:]
FIELDS = (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def find_window():
    try:
        desktop = pyatspi.Registry.getDesktop(0)
    except Exception as error:
        print("skipped: no accessibility bus: %s" % error, flush=True)
        sys.exit(77)
    for app in children(desktop):
        if app is not None and app.name == program:
            for top in children(app):
                if top is not None and top.name == window:
                    return top
    return None


def labelled_by(field):
    names = []
    for relation in field.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


found = None
for _ in range(300):
    found = find_window()
    if found is not None:
        break
    time.sleep(0.1)
if found is None:
    print("FAIL: no window %r of %r on the bus" % (window, program), flush=True)
    sys.exit(1)

read = []
failures = 0
# The fields of the window itself; the edit inside a combo box is part of the box.
for field in children(found):
    if field is None or field.getRole() not in FIELDS:
        continue
    by = labelled_by(field)
    read.append(by[0] if by else None)
    if len(by) != 1:
        print("FAIL: %r [%s] is labelled by %r" % (field.name, field.getRoleName(), by), flush=True)
        failures += 1
    elif field.getRole() != pyatspi.ROLE_COMBO_BOX and field.name != by[0]:
        print("FAIL: %r [%s] is named apart from its label %r" % (field.name, field.getRoleName(), by[0]),
              flush=True)
        failures += 1
    else:
        print("read: %s -> %s" % (by[0], field.getRoleName()), flush=True)
if sorted(x for x in read if x) != sorted(labels):
    print("FAIL: labels read %r, expected %r" % (read, labels), flush=True)
    failures += 1
sys.exit(1 if failures else 0)
