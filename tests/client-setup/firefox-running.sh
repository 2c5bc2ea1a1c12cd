#!/usr/bin/env bash
# A running Firefox writes its prefs.js back when it ends: while one holds its profile's lock, the
# server role shows a message and leaves the profile as it is (no proxy lines, no saved copy, no
# engine values pointing at it). A profile made by firefox-esr, run headless.
set -uo pipefail
source "$(dirname "$0")/setup-helpers.sh"
for tool in Xvfb xdotool firefox-esr; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps)"; exit 77; }
done
own_lan
use_scratch
check_name="client set-up beside a running Firefox"
check_log="$work/windows.log"
touch "$check_log"
start_xvfb "$work" 800x600x24 || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
use_home "$work/home"
firefox_profile || { echo "FAIL: Firefox made no profile with prefs.js: $(tail "$work/firefox.log")"; exit 1; }

firefox_in about:blank >>"$work/firefox.log" 2>&1 &
firefox=$!
pids+=("$firefox")
for _ in $(seq 1200); do
    profile_locked && break
    kill -0 "$firefox" 2>/dev/null || break
    sleep 0.1
done
profile_locked || { echo "FAIL: Firefox did not lock its profile: $(tail -3 "$work/firefox.log")"; exit 1; }

server="$work/server" state="$work/state"
mkdir -p "$server"
cp "$BUILD_BIN/BFBrowserSetup" "$BUILD_BIN/SpindrelMonitor" "$server/"
QUOBREL_ROOT="$state" "${in_home[@]}" "$server/BFBrowserSetup" -servernozrn 2>>"$check_log" &
answer $!
profile_locked || fail "Firefox stopped during the set-up: the test shows nothing"
grep -q ": Brackenfold Client Setup" "$check_log" || fail "no message asked to close Firefox"
grep -q '"network\.proxy\.' "$profile/prefs.js" && fail "prefs.js was given proxy lines: $(grep network.proxy "$profile/prefs.js")"
# Firefox itself saves and moves files while it runs: only the set-up's copies are looked for.
saved=$(find "$profile" -maxdepth 1 -name 'prefs.js?*')
[ -z "$saved" ] || fail "the set-up left $saved"
QUOBREL_ROOT="$state" "$bfreg" dump "$engine_key" >"$work/engine-keys" 2>&1
grep -qi "prefs.js" "$work/engine-keys" && fail "the engine's keys name the profile: $(grep -i prefs.js "$work/engine-keys")"
finish
