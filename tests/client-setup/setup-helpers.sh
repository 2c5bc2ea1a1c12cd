# shellcheck shell=bash
# Helpers of the client set-up's scripts: the program's windows answered from the keyboard, the
# test's own network, a Firefox profile made and run by Firefox, and the desktop proxy's values as
# the user's programs see them.
source "$(dirname "${BASH_SOURCE[0]}")/../script-helpers.sh"
bfreg="$BUILD_BIN/bfreg"
engine_key='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
environment_generator=/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator

# answer PID: Return to each window of the process until it ends (two minutes at most: the set-up
# runs gsettings and xdg-user-dir, slow on a loaded machine); "PID: title" of each window answered
# goes to $check_log (where the scripts send the program's errors too); an exit other than 0 fails.
answer() {
    local pid=$1 deadline=$((SECONDS + 120)) w
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            echo "$pid: $(xdotool getwindowname "$w" 2>/dev/null)" >>"$check_log"
            xdotool windowfocus --sync "$w" key --clearmodifiers Return 2>/dev/null
        done
        sleep 0.4
    done
    kill -0 "$pid" 2>/dev/null && { fail "process $pid still runs after two minutes"; kill "$pid"; }
    wait "$pid"
    local status=$?
    [ "$status" = 0 ] || fail "process $pid ended with status $status"
}

# own_lan: the LAN address of the network the test runs in (tests/own-network.sh, as ctest starts
# every script), in $lan; ends the script when it runs in the machine's network instead, where the
# ports it takes may be held and the set-up would find the machine's addresses.
own_lan() {
    lan=198.51.100.2
    ip -4 -o addr show dev lan0 2>/dev/null | grep -q " $lan/" && return 0
    echo "SKIP: run through ctest, which gives the test a network of its own (tests/own-network.sh)"
    exit 77
}

# use_home HOME: $in_home runs a command with HOME and its configuration folder, the desktop
# settings kept in a file there (GSETTINGS_BACKEND=keyfile) and no crash reporter. A command, not a
# function: started in the background its pid is the program's.
use_home() {
    home=$1
    mkdir -p "$home"
    in_home=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" GSETTINGS_BACKEND=keyfile MOZ_CRASHREPORTER_DISABLE=1)
}

# firefox_profile: Firefox makes a profile in $home (use_home) and runs it once headless, so that it
# has the prefs.js Firefox writes; the profile's folder in $profile. False when either step fails.
firefox_profile() {
    local ini
    "${in_home[@]}" timeout 120 firefox-esr --headless -CreateProfile acceptance >>"$work/firefox.log" 2>&1
    # Newer builds keep their profiles under XDG_CONFIG_HOME, older ones under ~/.mozilla.
    ini=$(find "$home" -path '*mozilla/firefox/profiles.ini' | head -n 1)
    [ -n "$ini" ] || return 1
    profile="$(dirname "$ini")/$(sed -n 's/^Path=//p' "$ini" | head -n 1)"
    [ -d "$profile" ] || return 1
    firefox_in --screenshot "$work/first-run.png" about:blank >>"$work/firefox.log" 2>&1
    [ -f "$profile/prefs.js" ]
}

# firefox_in ARGS...: headless Firefox with $profile (three minutes at most: it starts slowly on a
# loaded machine).
firefox_in() {
    "${in_home[@]}" timeout 180 firefox-esr --headless --profile "$profile" "$@"
}

# profile_locked: true while a process holds the POSIX lock on the profile's .parentlock, as a
# running Firefox does (read from /proc/locks, so the look takes no lock itself).
profile_locked() {
    local inode
    inode=$(stat -c %i "$profile/.parentlock" 2>/dev/null) || return 1
    grep -qE "POSIX .*:$inode " /proc/locks
}

# session_environment: the variables a systemd user session of $home's user would give its
# programs, as systemd's environment.d generator computes them.
session_environment() {
    "${in_home[@]}" "$environment_generator"
}

# desktop_proxy: GNOME's proxy settings of $home's user, one "schema key value" a line.
desktop_proxy() {
    "${in_home[@]}" gsettings list-recursively org.gnome.system.proxy
}
