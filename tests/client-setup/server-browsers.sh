#!/usr/bin/env bash
# The server role points this computer's browsers at the engine, and the uninstall puts them back,
# with the real programs in the test's own network (tests/own-network.sh):
# - a home folder of its own, GNOME's proxy settings in a key file there, and a profile made by
#   firefox-esr and run once headless;
# - "-servernozrn" (root, QUOBREL_ROOT) stores ports 80 and 913 and writes BFBrowser.ini, prefs.js's
#   proxy lines, the desktop proxy and the session's environment file (as systemd's environment.d
#   generator reads it);
# - the engine started on that state, headless Firefox with the profile fetches a page of an origin
#   in the namespace through it;
# - "-uninstall" gives prefs.js back byte for byte and the desktop proxy its values, deletes the
#   environment file and the engine's keys.
set -uo pipefail
source "$(dirname "$0")/setup-helpers.sh"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in Xvfb xdotool firefox-esr gsettings "$environment_generator"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps)"; exit 77; }
done
gsettings list-schemas | grep -qx org.gnome.system.proxy ||
    { echo "SKIP: GNOME's proxy schema is not installed (gsettings-desktop-schemas)"; exit 77; }
own_lan
use_scratch
check_name="client set-up server role and browsers"
check_log="$work/windows.log"
touch "$check_log"
start_xvfb "$work" 800x600x24 || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }

# The origin starts while Firefox and the set-up do.
origin_port=8080
ORIGIN_ADDRESS=$lan python3 "$here/../engine/http/shared-fetch-origin.py" "$work/origin.log" \
    "$origin_port" 8081 &
origin=$!
pids+=("$origin")
use_home "$work/home"
firefox_profile || { echo "FAIL: Firefox made no profile with prefs.js: $(tail "$work/firefox.log")"; exit 1; }
# An earlier desktop proxy that is not in use: its values come back, and the engine takes no upstream.
"${in_home[@]}" gsettings set org.gnome.system.proxy.http host old.example
"${in_home[@]}" gsettings set org.gnome.system.proxy.http port 3128
"${in_home[@]}" gsettings set org.gnome.system.proxy ignore-hosts "['localhost', 'intranet.example']"
desktop_proxy >"$work/desktop-before"
cp "$profile/prefs.js" "$work/prefs-before.js"
session_environment >"$work/environment-before"

# --- the server role
server="$work/server" state="$work/state"
mkdir -p "$server"
cp "$BUILD_BIN/BFBrowserSetup" "$BUILD_BIN/SpindrelMonitor" "$server/"
QUOBREL_ROOT="$state" "${in_home[@]}" "$server/BFBrowserSetup" -servernozrn 2>>"$check_log" &
answer $!
# Without a running Firefox nothing asks: the message of the running one is its own.
grep -q ": Brackenfold Client Setup" "$check_log" && fail "a message was shown: $(cat "$check_log")"
http=$(QUOBREL_ROOT="$state" "$bfreg" get "$engine_key\\HTTP\\Setup" Port)
config=$(QUOBREL_ROOT="$state" "$bfreg" get "$engine_key\\Trevallo\\Setup" Port)
[ "$http" = 80 ] && [ "$config" = 913 ] || fail "ports $http and $config stored, not 80 and 913"
for line in Server=$lan ListenPort=80 ConfigPort=913; do
    grep -qx "$line" "$server/BFBrowser.ini" || fail "no $line in BFBrowser.ini: $(cat "$server/BFBrowser.ini")"
done

# prefs.js: the nine lines, socks under Firefox's names.
for line in '"network.proxy.http", "localhost"' '"network.proxy.http_port", 80' \
    '"network.proxy.ssl", "localhost"' '"network.proxy.ssl_port", 80' '"network.proxy.ftp", "localhost"' \
    '"network.proxy.ftp_port", 80' '"network.proxy.type", 1' '"network.proxy.socks", "localhost"' \
    '"network.proxy.socks_port", 1080'; do
    grep -qxF "user_pref($line);" "$profile/prefs.js" || fail "prefs.js has no line user_pref($line);"
done
# Every other line as it was.
diff <(grep -v '^user_pref("network\.proxy\.' "$work/prefs-before.js") \
    <(grep -v '^user_pref("network\.proxy\.' "$profile/prefs.js") >"$work/prefs.diff" ||
    fail "prefs.js lost or changed other lines: $(cat "$work/prefs.diff")"

# The desktop proxy: manual, every protocol to the engine.
desktop_proxy >"$work/desktop-set"
for line in "org.gnome.system.proxy mode 'manual'" \
    "org.gnome.system.proxy.http host 'localhost'" "org.gnome.system.proxy.http port 80" \
    "org.gnome.system.proxy.https host 'localhost'" "org.gnome.system.proxy.https port 80" \
    "org.gnome.system.proxy.ftp host 'localhost'" "org.gnome.system.proxy.ftp port 80" \
    "org.gnome.system.proxy.socks host 'localhost'" "org.gnome.system.proxy.socks port 1080"; do
    grep -qxF "$line" "$work/desktop-set" || fail "desktop proxy: no $line"
done

# The session's environment: both spellings of each proxy variable, loopback and the engine exempt.
session_environment >"$work/environment-set"
for name in http_proxy https_proxy ftp_proxy; do
    for variable in "$name" "${name^^}"; do
        grep -qxE "$variable=http://localhost:80/?" "$work/environment-set" ||
            fail "session: $(grep -i "^$name=" "$work/environment-set" || echo "no $variable")"
    done
done
for variable in no_proxy NO_PROXY; do
    grep -qxF "$variable=localhost,127.0.0.0/8,::1,$lan" "$work/environment-set" ||
        fail "session: $(grep -i '^no_proxy=' "$work/environment-set" || echo "no $variable")"
done

# --- the engine on the state the set-up wrote, and Firefox fetching a page through it. With the
# proxy set by hand Firefox never goes direct: the origin sees the request only through the engine.
QUOBREL_ROOT="$state" "$BUILD_BIN/Brackenfold" 2>"$work/engine.log" &
engine_pid=$!
pids+=("$engine_pid")
wait_listening 80 120 "$engine_pid" || fail "the engine does not listen on 80"
wait_listening "$origin_port" 120 "$origin" || fail "the origin did not start"
firefox_in --screenshot "$work/page.png" "http://$lan:$origin_port/slow/fetched?s=0" \
    >>"$work/firefox.log" 2>&1 || fail "Firefox: $(tail -3 "$work/firefox.log")"
grep -q "^GET /slow/fetched" "$work/origin.log" ||
    fail "the page did not reach the origin: $(cat "$work/origin.log" 2>/dev/null)"
kill "$engine_pid"
wait "$engine_pid" 2>/dev/null

# --- the uninstall: no display, every earlier value back.
QUOBREL_ROOT="$state" "${in_home[@]}" env -u DISPLAY "$server/BFBrowserSetup" -uninstall \
    >"$work/uninstall.out" 2>"$work/uninstall.err" || fail "uninstall: $?"
cmp -s "$work/prefs-before.js" "$profile/prefs.js" || fail "prefs.js is not as it was"
desktop_proxy >"$work/desktop-after"
diff "$work/desktop-before" "$work/desktop-after" >"$work/desktop.diff" ||
    fail "the desktop proxy is not as it was: $(cat "$work/desktop.diff")"
[ -z "$(find "$home/.config/environment.d" -name brackenfold-proxy.conf 2>/dev/null)" ] ||
    fail "the environment file is still there"
session_environment >"$work/environment-after"
diff "$work/environment-before" "$work/environment-after" >/dev/null ||
    fail "the session's environment is not as it was"
QUOBREL_ROOT="$state" "$bfreg" dump "$engine_key" 2>/dev/null | grep -q . &&
    fail "the engine's keys are still there"
finish
