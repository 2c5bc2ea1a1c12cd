#!/usr/bin/env bash
# The client role points a user's lftp and desktop launchers at the engine, and the uninstall puts
# them back, with the real programs in the test's own network (the engine on a private address
# 192.168.77.2 of its LAN card, which the engine serves by default; vsftpd on 127.0.0.2), run by
# the user nobody from a copy of the client disk:
# - lftp's rc gets the engine's FTP proxy, every other byte kept; lftp then lists vsftpd through the
#   engine (its USER names the server); the uninstall gives the rc back byte for byte;
# - the login launcher, valid for desktop-file-validate and opened with gio, hands a recording
#   browser (the user's default) /login, which the engine answers through the proxy the session's
#   environment names; the uninstall removes the launchers.
set -uo pipefail
source "$(dirname "$0")/setup-helpers.sh"
source "$(dirname "$0")/../engine/ftp/vsftpd.sh"
for tool in Xvfb xdotool setpriv desktop-file-validate lftp vsftpd gio xdg-open xdg-user-dir curl \
    "$environment_generator"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps)"; exit 77; }
done
own_lan
use_scratch
check_name="client set-up of lftp and the launchers"
check_log="$work/windows.log"
touch "$check_log"
chmod 755 "$work"
lan=192.168.77.2
ip addr add "$lan/24" dev lan0 || { echo "FAIL: cannot give the LAN card $lan"; exit 1; }
start_xvfb "$work" 800x600x24 || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }

# --- the engine at its first start on the LAN card, and vsftpd behind it
state="$work/engine"
QUOBREL_ROOT="$state" "$bfreg" set "$engine_key\\HTTP\\Setup" Port 80
QUOBREL_ROOT="$state" "$bfreg" set "$engine_key\\Trevallo\\Setup" Port 913
QUOBREL_ROOT="$state" "$BUILD_BIN/Brackenfold" 2>"$work/engine.log" &
engine_pid=$!
pids+=("$engine_pid")
vsftpd_conf 2121 >"$work/vsftpd.conf"
touch "$work/ftp/listed-through-the-engine.txt"
vsftpd "$work/vsftpd.conf" &
pids+=($!)
for port in 21 80; do
    wait_listening "$port" 120 "$engine_pid" || fail "the engine does not listen on $port"
done
wait_listening 2121 120 || fail "vsftpd did not start"

# --- the user's home: lftp's rc, and the client disk copied into it
home="$work/home" client="$work/home/client" shared="$work/shared"
# A desktop folder, as xdg-user-dirs makes at a user's first login.
mkdir -p "$home/.config/lftp" "$home/Desktop" "$home/.local/share/applications" "$client" "$shared"
chmod 1777 "$shared"
printf '%s\n' '# lftp, as this user likes it' 'set ftp:proxy ftp://old-proxy.example:2121' '' \
    'set net:max-retries 1' 'set net:timeout 20' >"$home/.config/lftp/rc"
printf 'set cmd:default-protocol ftp' >>"$home/.config/lftp/rc"
cp "$home/.config/lftp/rc" "$work/rc-before"
cp "$BUILD_BIN/BFBrowserSetup" "$client/BFClientSetup"
cp "$BUILD_BIN/SpindrelMonitor" "$client/"
printf '[Brackenfold]\nServer=%s\nListenPort=80\nConfigPort=913\n' "$lan" >"$client/BFBrowser.ini"
chown -R nobody "$home"
use_home "$home"
# The user's programs run as nobody with the home folder and the display.
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin HOME="$home"
    XDG_CONFIG_HOME="$home/.config" DISPLAY="$DISPLAY" QUOBREL_ROOT="$home/state" GSETTINGS_BACKEND=keyfile)
"${as_user[@]}" "$client/BFClientSetup" 2>>"$check_log" &
answer $!

# --- lftp
grep -qx "set ftp:proxy ftp://$lan:21" "$home/.config/lftp/rc" ||
    fail "lftp's rc: $(cat "$home/.config/lftp/rc")"
diff <(grep -v '^set ftp:proxy' "$work/rc-before") <(grep -v '^set ftp:proxy' "$home/.config/lftp/rc") \
    >"$work/rc.diff" || fail "lftp's other lines changed: $(cat "$work/rc.diff")"
"${as_user[@]}" timeout 60 lftp -d -c "open ftp://anonymous:x@127.0.0.2:2121; cls -1" >"$work/lftp.out" 2>"$work/lftp.err" ||
    fail "lftp: $(tail -5 "$work/lftp.err")"
grep -qx "listed-through-the-engine.txt" "$work/lftp.out" || fail "lftp listed: $(cat "$work/lftp.out")"
grep -q "Connecting to proxy $lan .*port 21" "$work/lftp.err" && grep -q "USER anonymous@127.0.0.2" "$work/lftp.err" ||
    fail "lftp did not go through the engine: $(grep -E 'Connecting|USER' "$work/lftp.err")"

# --- the launchers
desktop=$("${as_user[@]}" xdg-user-dir DESKTOP)
login=$(grep -l '^Exec=.*/login$' "$desktop"/*.desktop 2>/dev/null | head -n 1)
[ -n "$login" ] || fail "no login launcher in $desktop: $(ls "$desktop" 2>&1)"
for entry in "$desktop"/*.desktop; do
    [ -f "$entry" ] || continue
    desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail "$entry: $(cat "$work/validate.log")"
done
for page in logout changepassword; do
    grep -q "^Exec=.*/$page\$" "$desktop"/*.desktop 2>/dev/null || fail "no launcher for /$page"
done
# The user's default browser records what it is handed and asks for it as a browser of this session
# would: through the proxy that the session's environment names.
cat >"$shared/browser" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$shared/browser.args"
curl -s -o "$shared/page.html" -w '%{http_code}' "\$1" >"$shared/status.part"
mv "$shared/status.part" "$shared/status"
EOF
chmod 755 "$shared/browser"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\nMimeType=x-scheme-handler/http;\n' \
    "$shared/browser" >"$home/.local/share/applications/recorder.desktop"
chown -R nobody "$home/.local"
"${as_user[@]}" xdg-mime default recorder.desktop x-scheme-handler/http || fail "xdg-mime default"
if [ -n "$login" ]; then
    mapfile -t session < <(session_environment | grep -iE '^(https?|no)_proxy=')
    [ ${#session[@]} -gt 0 ] || fail "the session's environment names no proxy"
    "${as_user[@]}" "${session[@]}" timeout 30 gio launch "$login" >"$work/gio.log" 2>&1 ||
        fail "gio launch: $(cat "$work/gio.log")"
    # xdg-open may hand the address on in the background.
    for _ in $(seq 300); do [ -f "$shared/status" ] && break; sleep 0.1; done
    [ "$(cat "$shared/browser.args" 2>/dev/null)" = "http://proxy.brackenfold.invalid/login" ] ||
        fail "the browser was handed: $(cat "$shared/browser.args" 2>/dev/null)"
    [ "$(cat "$shared/status" 2>/dev/null)" = 200 ] && grep -q "UserID" "$shared/page.html" &&
        grep -q "Password" "$shared/page.html" ||
        fail "the engine's login page: status $(cat "$shared/status" 2>/dev/null), $(head -c 300 "$shared/page.html" 2>/dev/null)"
fi

# --- the uninstall from the home folder
"${as_user[@]}" env -u DISPLAY "$client/BFClientSetup" -uninstall >"$work/uninstall.out" 2>"$work/uninstall.err" ||
    fail "uninstall: $?"
cmp -s "$work/rc-before" "$home/.config/lftp/rc" ||
    fail "lftp's rc is not as it was: $(diff "$work/rc-before" "$home/.config/lftp/rc")"
left=$(grep -l '^Exec=.*proxy\.brackenfold\.invalid' "$desktop"/*.desktop 2>/dev/null)
[ -z "$left" ] || fail "launchers left: $left"
finish
