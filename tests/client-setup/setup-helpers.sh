# shellcheck shell=bash
# Helpers of the client set-up's scripts: the program's windows answered from the keyboard, a network
# namespace with a LAN card, a Firefox profile made and run by Firefox, and the desktop proxy's
# values as the user's programs see them.
source "$(dirname "${BASH_SOURCE[0]}")/../script-helpers.sh"
bfreg="$BUILD_BIN/bfreg"
engine_key='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
environment_generator=/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator

# answer PID: Return to each window of the process until it ends (60 s at most); "PID: title" of
# each window answered goes to $check_log.
answer() {
    local pid=$1 deadline=$((SECONDS + 60)) w
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            echo "$pid: $(xdotool getwindowname "$w" 2>/dev/null)" >>"$check_log"
            xdotool windowfocus --sync "$w" key --clearmodifiers Return 2>/dev/null
        done
        sleep 0.4
    done
    kill -0 "$pid" 2>/dev/null && { fail "process $pid still runs after 60 s"; kill "$pid"; }
    wait "$pid"
}

# lan_card ADDRESS: own_netns with a LAN card (a dummy) holding ADDRESS/24 and no default route, so
# that the set-up finds the same one address on every machine. False where no namespace can be made.
lan_card() {
    own_netns || return 1
    ip -n "$netns" link add lan0 type dummy &&
        ip -n "$netns" addr add "$1/24" dev lan0 && ip -n "$netns" link set lan0 up
}

# as_home HOME COMMAND...: the command in $netns with HOME and its configuration folder, the desktop
# settings kept in a file there (GSETTINGS_BACKEND=keyfile) and no crash reporter.
as_home() {
    local home=$1
    shift
    in_netns env HOME="$home" XDG_CONFIG_HOME="$home/.config" GSETTINGS_BACKEND=keyfile \
        MOZ_CRASHREPORTER_DISABLE=1 "$@"
}

# firefox_profile HOME: Firefox makes a profile in HOME and runs it once headless, so that it has the
# prefs.js Firefox writes; the profile's folder in $profile. False when either step fails.
firefox_profile() {
    local home=$1 ini
    mkdir -p "$home"
    as_home "$home" timeout 120 firefox-esr --headless -CreateProfile acceptance >>"$work/firefox.log" 2>&1
    # Newer builds keep their profiles under XDG_CONFIG_HOME, older ones under ~/.mozilla.
    ini=$(find "$home" -path '*mozilla/firefox/profiles.ini' | head -n 1)
    [ -n "$ini" ] || return 1
    profile="$(dirname "$ini")/$(sed -n 's/^Path=//p' "$ini" | head -n 1)"
    [ -d "$profile" ] || return 1
    firefox_in "$home" --screenshot "$work/first-run.png" about:blank >>"$work/firefox.log" 2>&1
    [ -f "$profile/prefs.js" ]
}

# firefox_in HOME ARGS...: headless Firefox with $profile (three minutes at most: it starts slowly
# on a loaded machine).
firefox_in() {
    local home=$1
    shift
    as_home "$home" timeout 180 firefox-esr --headless --profile "$profile" "$@"
}

# profile_locked: true while a process holds the POSIX lock on the profile's .parentlock, as a
# running Firefox does (read from /proc/locks, so the look takes no lock itself).
profile_locked() {
    local inode
    inode=$(stat -c %i "$profile/.parentlock" 2>/dev/null) || return 1
    grep -qE "POSIX .*:$inode " /proc/locks
}

# session_environment HOME: the variables a systemd user session of HOME's user would give its
# programs, as systemd's environment.d generator computes them.
session_environment() {
    as_home "$1" "$environment_generator"
}

# desktop_proxy HOME: GNOME's proxy settings of HOME's user, one "schema key value" a line.
desktop_proxy() {
    as_home "$1" gsettings list-recursively org.gnome.system.proxy
}
