#!/usr/bin/env bash
# BFBrowserSetup as the administrator and the users run it, on a display of its own with its windows
# answered by the keyboard (Return: OK, Yes, the folder offered):
# - the server role ("-servernozrn", root, QUOBREL_ROOT) stores ports 80 and 913 and writes
#   BFBrowser.ini beside itself; with both ports held by `nc -l` it stores 81 and 914;
# - run as another user without QUOBREL_ROOT it refuses with one line and writes nothing;
# - the client role from a copy of the disk in a user's home reads the ini, copies the monitor into
#   ~/.local/opt/Quobrel/Vantorix and starts it, and writes entries desktop-file-validate accepts;
# - "-uninstall" (no display) from a tmpfs mounted on /mnt keeps BFBrowser.ini; from the home folder
#   it deletes it, stops the monitor and removes its entries and the engine's keys.
set -uo pipefail
source "$(dirname "$0")/setup-helpers.sh"
for tool in Xvfb xdotool nc setpriv desktop-file-validate; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps)"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "SKIP: the server role and another user need root"; exit 77; }
use_scratch
check_name="client set-up roles"
check_log="$work/windows.log"
touch "$check_log"
chmod 755 "$work"
start_xvfb "$work" 800x600x24 || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }

# --- the server role
server="$work/server"
mkdir -p "$server" "$work/root-home"
cp "$BUILD_BIN/BFBrowserSetup" "$BUILD_BIN/SpindrelMonitor" "$server/"
run_server() { # QUOBREL_ROOT
    QUOBREL_ROOT="$1" HOME="$work/root-home" XDG_CONFIG_HOME="$work/root-home/.config" \
        GSETTINGS_BACKEND=keyfile "$server/BFBrowserSetup" -servernozrn 2>>"$check_log" &
    answer $!
}
server_has() { # QUOBREL_ROOT HTTP-PORT CONFIG-PORT
    local http config
    http=$(QUOBREL_ROOT="$1" "$bfreg" get "$engine_key\\HTTP\\Setup" Port)
    config=$(QUOBREL_ROOT="$1" "$bfreg" get "$engine_key\\Trevallo\\Setup" Port)
    [ "$http" = "$2" ] || fail "HTTP port $http, not $2"
    [ "$config" = "$3" ] || fail "configuration port $config, not $3"
    grep -qx "ListenPort=$2" "$server/BFBrowser.ini" || fail "ini: $(cat "$server/BFBrowser.ini")"
    grep -qx "ConfigPort=$3" "$server/BFBrowser.ini" || fail "ini: $(cat "$server/BFBrowser.ini")"
    grep -qx "Server=198.51.100.2" "$server/BFBrowser.ini" || fail "ini: $(cat "$server/BFBrowser.ini")"
}
run_server "$work/state1"
server_has "$work/state1" 80 913
grep -q ": Brackenfold Web Browser Setup" "$check_log" || fail "the main dialog was not shown"

nc -l 80 >/dev/null &
pids+=($!)
nc -l 913 >/dev/null &
pids+=($!)
wait_listening 80 && wait_listening 913 || fail "nc does not hold 80 and 913"
rm "$server/BFBrowser.ini"
: >"$check_log.before" && cp "$check_log" "$check_log.before"
run_server "$work/state2"
server_has "$work/state2" 81 914
# OK then named the configuration port that is not the standard one.
[ "$(diff "$check_log.before" "$check_log" | grep -c "Brackenfold Client Setup")" -ge 1 ] ||
    fail "no message about configuration port 914"

# --- another user without QUOBREL_ROOT
user_home="$work/home"
mkdir -p "$user_home"
chown nobody "$user_home"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin HOME="$user_home")
"${as_nobody[@]}" "$server/BFBrowserSetup" -server >"$work/refused.out" 2>"$work/refused.err"
rc=$?
[ "$rc" -ne 0 ] || fail "the server role ran as nobody without QUOBREL_ROOT"
[ "$(wc -l <"$work/refused.err")" = 1 ] && grep -q "root" "$work/refused.err" ||
    fail "refusal: $(cat "$work/refused.err")"
[ -z "$(find "$user_home" -mindepth 1)" ] || fail "the refused run wrote $(find "$user_home" -mindepth 1)"

# --- the client role, from the disk copied into the user's home
client="$user_home/client"
mkdir -p "$client"
cp "$server/BFBrowserSetup" "$client/BFClientSetup"
cp "$server/BFBrowser.ini" "$server/SpindrelMonitor" "$client/"
chown -R nobody "$client"
as_user=("${as_nobody[@]}" DISPLAY="$DISPLAY" QUOBREL_ROOT="$user_home/state" GSETTINGS_BACKEND=keyfile)
"${as_user[@]}" "$client/BFClientSetup" 2>>"$check_log" &
answer $!
installed="$user_home/.local/opt/Quobrel/Vantorix/SpindrelMonitor"
cmp -s "$installed" "$client/SpindrelMonitor" || fail "the monitor was not copied to $installed"
grep -q ": Select the directory in which you would like to install the Vantorix." "$check_log" ||
    fail "no folder chooser for the monitor"
# Found by its program file: other tests run monitors of their own as nobody.
monitor=""
for _ in $(seq 100); do
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$installed" ] && monitor=${p#/proc/} && break
    done
    [ -n "$monitor" ] && break
    sleep 0.1
done
[ -n "$monitor" ] || fail "the monitor did not start"
for entry in "$user_home/.config/autostart/Vantorix.desktop" "$user_home/.local/share/applications/Vantorix.desktop"; do
    [ -f "$entry" ] || { fail "no $entry"; continue; }
    desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail "$entry: $(cat "$work/validate.log")"
    grep -qx "Exec=\"$installed\"" "$entry" || fail "$entry: $(cat "$entry")"
done
profile='HKEY_CURRENT_USER\Software\Quobrel Software\Vantorix\Setup'
address=$("${as_user[@]}" "$bfreg" get "$profile" EngineIPAddr)
[ "$address" = 198.51.100.2 ] || fail "the monitor's EngineIPAddr is '$address'"

# The same disk on a stick: a tmpfs mounted on /mnt.
mount -t tmpfs -o size=64m,mode=1777 client-disk /mnt || fail "cannot mount a tmpfs on /mnt"
cp -a "$client" /mnt/disk

# --- the uninstall from the home folder deletes the ini and stops the monitor
"${as_user[@]}" DISPLAY= "$client/BFClientSetup" -uninstall >"$work/uninstall.out" 2>&1 || fail "uninstall: $?"
[ -f "$client/BFBrowser.ini" ] && fail "the uninstall from the home folder kept BFBrowser.ini"
[ -e "$user_home/.config/autostart/Vantorix.desktop" ] && fail "the autostart entry is still there"
[ -e "$user_home/.local/share/applications/Vantorix.desktop" ] && fail "the applications entry is still there"
[ -s "$work/uninstall.out" ] && fail "the uninstall wrote to its output: $(cat "$work/uninstall.out")"
"${as_user[@]}" "$bfreg" dump "$engine_key" 2>/dev/null | grep -q . && fail "the engine's key is still there"
if [ -n "$monitor" ]; then
    for _ in $(seq 50); do kill -0 "$monitor" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$monitor" 2>/dev/null && { fail "the monitor did not stop"; kill "$monitor"; }
fi

# --- the uninstall from the stick keeps it, for the next computer
"${as_user[@]}" DISPLAY= /mnt/disk/BFClientSetup -uninstall >"$work/uninstall-mnt.out" 2>&1 ||
    fail "uninstall from /mnt: $?"
[ -f /mnt/disk/BFBrowser.ini ] || fail "the uninstall from /mnt deleted BFBrowser.ini"
umount /mnt
finish
