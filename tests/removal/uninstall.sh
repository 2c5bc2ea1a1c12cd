#!/usr/bin/env bash
# The uninstall library as an installer calls it, through Python's ctypes: the question on the
# terminal (declined: -1 and nothing touched; with no terminal: the text on standard error and the
# removal goes on), the programs run one after another with their switches, the monitor engine's
# address-range files and the monitor's applications entry deleted; then with the real hosts.
set -uo pipefail
source "$(dirname "$0")/../script-helpers.sh"
use_scratch
bfreg="$BUILD_BIN/bfreg"
library="$BUILD_LIB/libBFuninstall.so"
QUOBREL_ROOT="$work/root"
HOME="$work/home"
export QUOBREL_ROOT HOME
unset XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$QUOBREL_ROOT" "$HOME"
# The all-users applications folder of this mount namespace only.
mount -t tmpfs uninstall-test /usr/local/share || { echo "SKIP: cannot mount over /usr/local/share"; exit 77; }
mkdir -p /usr/local/share/applications

settings='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Settings'
"$bfreg" set 'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\Brackenfold.exe' Path "$work/app/" >/dev/null

# Stubs that log their start and end: a program found on PATH, and BFClientSetup only in the App
# Paths folder, where a Brackenfold that must not run (PATH comes first) waits too.
stubs="$work/stubs"
mkdir -p "$stubs" "$work/app" "$work/cwd"
stub() {
    printf '#!/bin/sh\necho "start $(basename "$0") $*" >>"%s/runs"\nsleep 0.3\necho "end $(basename "$0") $*" >>"%s/runs"\n' \
        "$work" "$work" >"$1"
    chmod +x "$1"
}
stub "$stubs/Brackenfold"
stub "$stubs/Spindrel"
stub "$work/app/BFClientSetup"
printf '#!/bin/sh\necho "wrong $0 $*" >>"%s/runs"\n' "$work" >"$work/app/Brackenfold"
chmod +x "$work/app/Brackenfold"

# place_files: the files the removal deletes, and those it keeps.
spindrel="$QUOBREL_ROOT/Spindrel"
place_files() {
    mkdir -p "$spindrel" "$HOME/.local/share/applications"
    for f in "$spindrel/Spindrel.IpRanges" "$spindrel/Spindrel.IpRanges.Backup" "$work/app/Spindrel.IpRanges" \
        "$work/cwd/Spindrel.IpRanges" "$HOME/.local/share/applications/Vantorix.desktop" \
        /usr/local/share/applications/Vantorix.desktop /usr/local/share/applications/Other.desktop; do
        echo x >"$f"
    done
}

# uninstall [PYTHON-PREFIX...]: calls both exports from the current folder; prints their results.
call='import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
print(lib.UninstInitialize(), lib.UninstUnInitialize(), flush=True)'
expected_runs='start BFClientSetup -uninstall
end BFClientSetup -uninstall
start Brackenfold -uninstall
end Brackenfold -uninstall
start Spindrel -uninstall
end Spindrel -uninstall
start Spindrel -removeitall
end Spindrel -removeitall
start Brackenfold -removeitall
end Brackenfold -removeitall'

# 1. "Local Only" 0 answered No on a terminal: -1 at once, nothing stopped, run or deleted.
place_files
"$bfreg" set "$settings" 'Local Only' 0 >/dev/null
out="$(cd "$work/cwd" && printf 'n\n' | PATH="$stubs:$PATH" script -qec "python3 -c '$call' '$library'" /dev/null)"
echo "$out" | grep -q "BFClientSetup -uninstall" || fail "declined: the question was not on the terminal: $out"
last_line() { echo "$1" | tr -d '\r' | tail -n 1; }
[[ "$(last_line "$out")" == *" -1 0" ]] || fail "declined: result: $(last_line "$out")"
[ ! -e "$work/runs" ] || fail "declined: programs ran: $(cat "$work/runs")"
ls "$QUOBREL_ROOT/locks" 2>/dev/null | grep -q Kill && fail "declined: a kill mutex was made"
[ -e "$spindrel/Spindrel.IpRanges" ] && [ -e "$HOME/.local/share/applications/Vantorix.desktop" ] ||
    fail "declined: files were deleted"

# 2. No terminal: the question's text on standard error, and the removal goes on.
(cd "$work/cwd" && PATH="$stubs:$PATH" setsid -w python3 -c "$call" "$library") >"$work/out" 2>"$work/err"
[ "$(cat "$work/out")" = "0 0" ] || fail "no terminal: result $(cat "$work/out")"
grep -q "Are you sure you want to uninstall" "$work/err" || fail "no terminal: the question's text is not on stderr"
[ "$(cat "$work/runs" 2>/dev/null)" = "$expected_runs" ] || fail "no terminal: the runs were: $(cat "$work/runs" 2>/dev/null)"
check_removed() {
    for f in "$spindrel/Spindrel.IpRanges" "$spindrel/Spindrel.IpRanges.Backup" "$work/app/Spindrel.IpRanges" \
        "$HOME/.local/share/applications/Vantorix.desktop" /usr/local/share/applications/Vantorix.desktop; do
        [ ! -e "$f" ] || fail "$1: $f stayed"
    done
    [ -e "$work/cwd/Spindrel.IpRanges" ] || fail "$1: the file in the current folder was deleted"
    [ -e /usr/local/share/applications/Other.desktop ] || fail "$1: another applications entry was deleted"
}
check_removed "no terminal"

# 3. Yes on the terminal, with Setwright's text.
place_files
rm -f "$work/runs"
"$bfreg" set "$settings" Setwright 1 >/dev/null
out="$(cd "$work/cwd" && printf 'y\n' | PATH="$stubs:$PATH" script -qec "python3 -c '$call' '$library'" /dev/null)"
echo "$out" | grep -q "uninstall the Setwright" || fail "Setwright: not the Setwright question: $out"
[[ "$(last_line "$out")" == *" 0 0" ]] || fail "yes: result: $(last_line "$out")"
[ "$(cat "$work/runs" 2>/dev/null)" = "$expected_runs" ] || fail "yes: the runs were: $(cat "$work/runs" 2>/dev/null)"
check_removed "yes"

# 4. The real hosts (and the stub BFClientSetup), with both engines running: they are stopped, the
# hosts start no engine, the data files stay and their folder is named.
"$bfreg" set "$settings" 'Local Only' 1 >/dev/null
rm -f "$work/runs" "$work/app/Brackenfold"
place_files
rm -f "$spindrel"/Spindrel.IpRanges*
config_port="$(free_port)"
monitor_port="$(free_port)"
"$bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup' Port "$monitor_port" >/dev/null
start_engine_with "$QUOBREL_ROOT" "$work/engine.log" "$config_port" || fail "engine set-up"
"$BUILD_BIN/Spindrel" 2>"$work/spindrel.log" &
monitor_engine=$!
pids+=("$monitor_engine")
wait_listening "$config_port" 60 "$engine_pid" || fail "the engine does not listen"
wait_listening "$monitor_port" 60 "$monitor_engine" || fail "the monitor engine does not listen"
# The monitor engine writes its address-range file as it starts: one found afterwards was written anew.
[ -e "$spindrel/Spindrel.IpRanges" ] || fail "the monitor engine wrote no address-range file"
data_files="$(find "$QUOBREL_ROOT/Brackenfold" -type f | sort)"
[ -n "$data_files" ] || fail "the engine wrote no data files"
start=$SECONDS
(cd "$work/cwd" && PATH="$BUILD_BIN:$PATH" setsid -w timeout 120 python3 -c "$call" "$library") >"$work/out" 2>"$work/err"
echo "the real hosts' uninstall took $((SECONDS - start)) s"
[ "$(cat "$work/out")" = "0 0" ] || fail "real hosts: result $(cat "$work/out"): $(cat "$work/err")"
wait "$engine_pid" || fail "the engine exited with $?"
wait "$monitor_engine" || fail "the monitor engine exited with $?"
grep -q "^start BFClientSetup -uninstall" "$work/runs" || fail "real hosts: BFClientSetup did not run"
for f in "$spindrel/Spindrel.IpRanges" "$spindrel/Spindrel.IpRanges.Backup"; do
    [ ! -e "$f" ] || fail "real hosts: $f written anew: an engine started"
done
for lock in BrackenfoldEngineApp SpindrelEngine; do
    [ ! -e "$QUOBREL_ROOT/locks/$lock" ] || flock -n -x "$QUOBREL_ROOT/locks/$lock" true || fail "real hosts: $lock is held"
done
ss -ltnH | grep -q . && fail "real hosts: something listens: $(ss -ltnpH)"
# What the engine had written while it ran is all still there.
[ -z "$(comm -23 <(echo "$data_files") <(find "$QUOBREL_ROOT/Brackenfold" -type f | sort))" ] ||
    fail "real hosts: data files gone: $(comm -23 <(echo "$data_files") <(find "$QUOBREL_ROOT/Brackenfold" -type f | sort))"
grep -q "Brackenfold: data files kept in $QUOBREL_ROOT/Brackenfold" "$work/err" ||
    fail "real hosts: the data folder is not named: $(cat "$work/err")"
grep -q "Spindrel: data files kept in $QUOBREL_ROOT/Spindrel" "$work/err" ||
    fail "real hosts: the monitor engine's data folder is not named"
check_removed "real hosts"

check_log="$work/err"
check_name="uninstall"
finish
