#!/usr/bin/env bash
# Both hosts' removal switches: no engine starts, the systemd unit is stopped and disabled where
# systemd knows it (a stand-in systemctl first in PATH records what it is asked), the data files stay
# and their folder is named, exit 0 within a few seconds; a systemctl that hangs does not hold them
# up. An unknown switch is an error, never a run.
set -uo pipefail
QUOBREL_ROOT="$(mktemp -d)"
HOME="$(mktemp -d)"
export QUOBREL_ROOT HOME
fake="$(mktemp -d)"
cleanup() { rm -rf "$QUOBREL_ROOT" "$HOME" "$fake"; }
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# systemctl as FAKE_MODE says: "installed" knows every unit, "absent" none, "hangs" never answers.
cat >"$fake/systemctl" <<'SH'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG"
case "$FAKE_MODE" in
    installed) exit 0 ;;
    absent) exit 1 ;;
    hangs) exec sleep 60 ;;
esac
SH
chmod +x "$fake/systemctl"
export FAKE_LOG="$fake/calls"

# run_removal HOST SWITCH MODE: runs it, sets $out, $code and $ms.
run_removal() {
    : >"$FAKE_LOG"
    local start
    start=$(date +%s%N)
    out="$(FAKE_MODE="$3" PATH="$fake:$PATH" "$BUILD_BIN/$1" "$2" 2>&1)"
    code=$?
    ms=$((($(date +%s%N) - start) / 1000000))
}

for host in Brackenfold Spindrel; do
    unit="$(tr '[:upper:]' '[:lower:]' <<<"$host").service"
    mkdir -p "$QUOBREL_ROOT/$host"
    echo kept >"$QUOBREL_ROOT/$host/data-file"
    for switch in -uninstall -removeitall; do
        what="$host $switch"
        run_removal "$host" "$switch" installed
        [ "$code" = 0 ] || fail "$what: exit $code: $out"
        grep -qx "disable --now $unit" "$FAKE_LOG" || fail "$what: unit not stopped and disabled: $(cat "$FAKE_LOG")"
        grep -qF "data files kept in $QUOBREL_ROOT/$host" <<<"$out" || fail "$what: data folder not named: $out"
        grep -q "engine version\|Listening" <<<"$out" && fail "$what: an engine was started: $out"
        [ -f "$QUOBREL_ROOT/$host/data-file" ] || fail "$what: data file removed"

        run_removal "$host" "$switch" absent
        [ "$code" = 0 ] || fail "$what without a unit: exit $code"
        grep -q "disable" "$FAKE_LOG" && fail "$what: disabled a unit systemd does not know"

        run_removal "$host" "$switch" hangs
        [ "$code" = 0 ] || fail "$what with a hanging systemctl: exit $code"
        [ "$ms" -lt 8000 ] || fail "$what with a hanging systemctl took $ms ms"
    done
    [ "$host" = Spindrel ] && { grep -q "connection sharing" <<<"$out" || fail "Spindrel: sharing not switched off: $out"; }
    [ -d "$QUOBREL_ROOT/locks" ] && ls "$QUOBREL_ROOT/locks" | grep -q . && fail "$host: a removal made named mutexes"

    "$BUILD_BIN/$host" -bogus 2>/dev/null
    code=$?
    [ "$code" = 2 ] || fail "$host -bogus: exit $code"
    "$BUILD_BIN/$host" -service -bogus 2>/dev/null
    [ $? = 2 ] || fail "$host -service -bogus ran"
done

[ "$failures" -eq 0 ] || exit 1
echo "host switches: all checks passed"
