# Reads one window as a screen reader does, on the accessibility bus: each field must be labelled by
# its label, and named by it (a combo box is named by its text, so only the relation counts there);
# a list's column headers must be named, not numbered. Fields are found at any depth of the window, a field's own
# parts (the edit inside a combo box) excepted. Exits 77 when the bus does not answer, 1 on a field
# or header read wrongly.
# Usage: screen_reader_driver.py PROGRAM WINDOW [--list NAME [--header NAME]...] LABEL...
import pyatspi, sys, time

program, window = sys.argv[1], sys.argv[2]
list_name, headers, labels = None, [], []
args = sys.argv[3:]
while args:
    if args[0] == "--list":
        list_name = args[1]
        args = args[2:]
    elif args[0] == "--header":
        headers.append(args[1])
        args = args[2:]
    else:
        labels.append(args[0])
        args = args[1:]
FIELDS = (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON,
          pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_DATE_EDITOR)
LISTS = (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST)
HEADERS = (pyatspi.ROLE_COLUMN_HEADER, pyatspi.ROLE_TABLE_COLUMN_HEADER)
# A switch says its own text; the frame around it labels the group, read as its context.
SWITCHES = (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON)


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


def related(node, kind):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == kind:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def spoken(text):
    return text.replace("&", "").rstrip(":").strip()


def walk(node, fields, lists):
    for child in children(node):
        if child is None or not showing(child):
            continue
        role = child.getRole()
        if role in LISTS:
            lists.append(child)
        elif role in FIELDS or (related(child, pyatspi.RELATION_LABELLED_BY) and role not in SWITCHES):
            fields.append(child)
        else:
            walk(child, fields, lists)


found = None
for _ in range(300):
    found = find_window()
    if found is not None:
        break
    time.sleep(0.1)
if found is None:
    print("FAIL: no window %r of %r on the bus" % (window, program), flush=True)
    sys.exit(1)

fields, lists = [], []
walk(found, fields, lists)
read = []
failures = 0
for field in fields:
    by = related(field, pyatspi.RELATION_LABELLED_BY)
    read.append(by[0] if by else "(%s)" % field.name)
    if not by:
        continue
    if len(by) != 1:
        print("FAIL: %r [%s] is labelled by %r" % (field.name, field.getRoleName(), by), flush=True)
        failures += 1
    elif field.getRole() != pyatspi.ROLE_COMBO_BOX and spoken(field.name) != spoken(by[0]):
        print("FAIL: %r [%s] is named apart from its label %r" % (field.name, field.getRoleName(), by[0]),
              flush=True)
        failures += 1
    else:
        print("read: %s -> %s" % (by[0], field.getRoleName()), flush=True)
if sorted(read) != sorted(labels):
    print("FAIL: %s: labels read %r, expected %r" % (window, sorted(read), sorted(labels)), flush=True)
    failures += 1
# A column without a title is read as its number.
for found_list in lists:
    numbered = [h.name for h in children(found_list) if h is not None and h.getRole() in HEADERS and h.name.isdigit()]
    if numbered:
        print("FAIL: %r reads its columns as %r" % (found_list.name, numbered), flush=True)
        failures += 1
named = [found_list for found_list in lists if found_list.name == list_name]
if list_name is not None and len(named) != 1:
    print("FAIL: %s: lists read %r, expected one %r" % (window, [x.name for x in lists], list_name), flush=True)
    failures += 1
for found_list in named:
    shown = [h.name for h in children(found_list) if h is not None and h.getRole() in HEADERS]
    if shown != headers:
        print("FAIL: %s: headers read %r, expected %r" % (list_name, shown, headers), flush=True)
        failures += 1
    else:
        print("read: %s: %s" % (list_name, ", ".join(shown)), flush=True)
sys.exit(1 if failures else 0)
