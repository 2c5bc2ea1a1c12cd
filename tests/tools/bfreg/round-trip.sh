#!/usr/bin/env bash
# bfreg end to end: what `set` stores, `get` and `dump` give back, in a registry of its own.
set -euo pipefail
bfreg="$BUILD_BIN/bfreg"
QUOBREL_ROOT="$(mktemp -d)"
HOME="$(mktemp -d)"
export QUOBREL_ROOT HOME
trap 'rm -rf "$QUOBREL_ROOT" "$HOME"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() {  # expect WANTED COMMAND...
    local wanted="$1" got
    shift
    got="$("$@" 2>&1)" || fail "$* exited with $?"
    [ "$got" = "$wanted" ] || fail "$*: wanted [$wanted], got [$got]"
}
refuses() {  # refuses TEXT-IN-ERROR COMMAND...: fails, saying why on stderr and nothing on stdout
    local text="$1" out err
    shift
    err="$("$@" 2>&1 >/dev/null)" && fail "$* succeeded"
    out="$("$@" 2>/dev/null)" || true
    [ -z "$out" ] || fail "$* printed [$out]"
    [[ "$err" == *"$text"* ]] || fail "$*: wanted [$text] in [$err]"
}

# only LINE STATUS COMMAND...: exits with STATUS, prints nothing on stdout and exactly LINE on stderr.
only() {
    local line="$1" status="$2" out err code=0
    shift 2
    out="$("$@" 2>"$HOME/.err")" || code=$?
    err="$(cat "$HOME/.err")"
    rm -f "$HOME/.err"
    [ "$code" = "$status" ] || fail "$*: exit $code, wanted $status"
    [ -z "$out" ] || fail "$* printed [$out]"
    [ "$err" = "$line" ] || fail "$*: wanted [$line] on stderr, got [$err]"
}

base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
setup="$base\\HTTP\\Setup"

# Reading a registry that is not there yet creates nothing and says what is missing.
only "bfreg: $setup: no such key" 1 "$bfreg" get "$setup" Port
only "bfreg: $setup: no such key" 1 "$bfreg" dump "$setup"
only 'bfreg: HKEY_LOCAL_MACHINE: no value "Port"' 1 "$bfreg" get HKLM Port
only "bfreg: $setup: no such key" 1 "$bfreg" delete "$setup"
expect "HKEY_USERS
HKEY_LOCAL_MACHINE
HKEY_CURRENT_USER" "$bfreg" dump
[ -z "$(ls -A "$QUOBREL_ROOT")" ] || fail "reading made files: $(cd "$QUOBREL_ROOT" && find .)"
# An empty QUOBREL_ROOT is a mistake, not the default folder (read only: a faulty bfreg would
# write into the machine's registry).
only "bfreg: QUOBREL_ROOT is set but empty: name a folder, or unset it for the default" 1 \
    env QUOBREL_ROOT= "$bfreg" get "$setup" Port

# Integers, texts with blanks and backslashes, keys with blanks several levels down.
while IFS='|' read -r key name value; do
    "$bfreg" set "$key" "$name" "$value"
    expect "$value" "$bfreg" get "$key" "$name"
done <<CASES
$setup|Port|8080
$setup|HttpTimeout|4294967295
$setup|SysAdminLine1|Call Ann at the front desk
$base\\HttpCache|Folder|C:\\Program Files\\Quobrel\\HTTP Cache\\
$base\\Trevallo\\Setup|Port|0
HKLM\\Software\\Quobrel Software|Path Name|/opt/quobrel bin
HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings|ProxyServer|http=localhost:8080;ftp=x:21
CASES

# Look-up ignores case; stray backslashes do not matter.
expect 8080 "$bfreg" get 'hku\.default\software\QUOBREL SOFTWARE\brackenfold\http\setup' PORT
expect 8080 "$bfreg" get "\\$setup\\\\" Port

# Numbers become integers, anything else text; --text keeps digits as text.
"$bfreg" set "$setup" Negative -1
"$bfreg" set --text "$setup" Zip 00123
"$bfreg" set "$setup" Mixed 12ab
"$bfreg" set -- "$setup" Dash --text
expect 4294967295 "$bfreg" get "$setup" Negative
expect 00123 "$bfreg" get "$setup" Zip
expect "  Zip = \"00123\"" bash -c "\"$bfreg\" dump '$setup' | grep Zip"
expect "  Port = 8080" bash -c "\"$bfreg\" dump '$setup' | grep ' Port'"
expect "  Mixed = \"12ab\"" bash -c "\"$bfreg\" dump '$setup' | grep Mixed"
expect --text "$bfreg" get "$setup" Dash
refuses "32 bits" "$bfreg" set "$setup" Huge 99999999999

# dump lists every key below, then its values.
expect "$base
$base\\HTTP
$setup
  Port = 8080
  HttpTimeout = 4294967295
  SysAdminLine1 = \"Call Ann at the front desk\"
  Negative = 4294967295
  Zip = \"00123\"
  Mixed = \"12ab\"
  Dash = \"--text\"
$base\\HttpCache
  Folder = \"C:\\Program Files\\Quobrel\\HTTP Cache\\\"
$base\\Trevallo
$base\\Trevallo\\Setup
  Port = 0" "$bfreg" dump "$base"

# delete takes a value, or a key with everything below it.
"$bfreg" delete "$setup" Zip
refuses 'no value "Zip"' "$bfreg" get "$setup" Zip
"$bfreg" delete "$base\\HTTP"
refuses "no such key" "$bfreg" get "$setup" Port
refuses "no such key" "$bfreg" dump "$setup"
expect 0 "$bfreg" get "$base\\Trevallo\\Setup" Port
refuses "no such key" "$bfreg" delete "$base\\HTTP"

# Bad input is refused with a reason.
refuses "HKEY_USERS, HKEY_LOCAL_MACHINE" "$bfreg" get 'HKEY_NOWHERE\x' y
refuses "usage" "$bfreg" get "$base"
refuses "usage" "$bfreg" frobnicate
refuses "usage" "$bfreg"
expect 0 bash -c "\"$bfreg\" --help | grep -c '^usage' >/dev/null; echo \$?"

# Everything landed below QUOBREL_ROOT, nothing in the home folder.
[ -f "$QUOBREL_ROOT/registry/HKEY_USERS.db" ] || fail "no HKEY_USERS hive below QUOBREL_ROOT"
[ -f "$QUOBREL_ROOT/user/HKEY_CURRENT_USER.db" ] || fail "no HKEY_CURRENT_USER hive below QUOBREL_ROOT"
[ -z "$(ls -A "$HOME")" ] || fail "wrote into the home folder: $(ls -A "$HOME")"

# A hive that is not a database: a clear refusal naming the file.
echo "not a database" >"$QUOBREL_ROOT/registry/HKEY_LOCAL_MACHINE.db"
refuses "$QUOBREL_ROOT/registry/HKEY_LOCAL_MACHINE.db" "$bfreg" set 'HKLM\Software' X 1

[ "$failures" -eq 0 ] && echo "bfreg: all cases passed"
exit "$failures"
