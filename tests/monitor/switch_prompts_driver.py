# Answers the connection switch's questions as a person would, finding them by name on the
# accessibility bus. Once the Status window shows the engine's state it touches PREFIX-stop (the
# test stops the engine); "Server Shut Down" must come, and after Retry come back no sooner than ten
# seconds later; Cancel, then PREFIX-start (the test starts the engine again); "Server Online" must
# come, and No ends it. Last, About from the Status window. Pictures of the screen with each are kept
# as PREFIX-shut-down.png, PREFIX-online.png and PREFIX-about.png.
# Usage: switch_prompts_driver.py PROGRAM PREFIX
import pyatspi, sys, time
import a11y
from a11y import act, fail, screenshot, window_titles

program, prefix = sys.argv[1], sys.argv[2]
RETRY_WAIT = 10.0


def await_window(title, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if title in window_titles(program):
            print("seen %r" % title, flush=True)
            return
        time.sleep(0.1)
    fail("no window titled %r; windows: %r" % (title, window_titles(program)))


def await_gone(title, seconds=10):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if title not in window_titles(program):
            return
        time.sleep(0.1)
    fail("%r stayed open" % title)


def press(name):
    act(a11y.find(program, pyatspi.ROLE_PUSH_BUTTON, name))


def touch(step):
    open("%s-%s" % (prefix, step), "w").close()


await_window("Not Connected to the Internet")
touch("stop")
await_window("Server Shut Down")
screenshot(prefix + "-shut-down.png")
# Taken before the press: the program notes its Retry no sooner.
retried = time.time()
press("Retry")
await_gone("Server Shut Down")
await_window("Server Shut Down")
waited = time.time() - retried
if waited < RETRY_WAIT:
    fail("asked again %.1f s after Retry" % waited)
print("asked again %.1f s after Retry" % waited, flush=True)
press("Cancel")
await_gone("Server Shut Down")
touch("start")
await_window("Server Online")
screenshot(prefix + "-online.png")
press("No")
await_gone("Server Online")
press("About...")
await_window("About Vantorix")
screenshot(prefix + "-about.png")
press("OK")
await_gone("About Vantorix")
