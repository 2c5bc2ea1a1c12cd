#!/usr/bin/env bash
# A registry that turns read-only under a running Spindrel (the check program's readonly mode, $1),
# in this test's own mount namespace: each write the registry did not store is logged, and reads
# answer what is stored. The hive files are held open for writing, which the kernel will not remount
# read-only: a read-only copy of them is mounted over the folder, and the engine reopens the hives.
set -uo pipefail
check="$1"
source "$(dirname "$0")/../script-helpers.sh"
own_mounts "$@"
use_scratch
failures=0
check_name="read-only registry under Spindrel"
check_log="$work/spindrel.log"
root="$work/root"
trap 'umount -l "$root/registry" 2>/dev/null; end_scratch' EXIT

port="$(free_port)"
mkdir -p "$root"
QUOBREL_ROOT=$root "$BUILD_BIN/bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Vantorix Engine\Setup' Port "$port" ||
    fail "bfreg"
# Without nft on its path the engine has no sharing control.
QUOBREL_ROOT=$root PATH=/usr/bin:/bin "$BUILD_BIN/Spindrel" 2>"$check_log" &
engine_pid=$!
pids+=("$engine_pid")
wait_listening "$port" 10 "$engine_pid" || { cat "$check_log" >&2; exit 1; }

cat >"$work/lock" <<LOCK
#!/usr/bin/env bash
set -e
mkdir "$work/registry-copy"
cp -a "$root/registry/." "$work/registry-copy/"
mount --bind "$work/registry-copy" "$root/registry"
mount -o remount,bind,ro "$root/registry"
LOCK
chmod +x "$work/lock"
"$check" readonly 127.0.0.1 "$port" "$work/lock" || fail "readonly checks"

for setting in 'Setup\AllowAdvanced' 'DialOnDemand\UserID'; do
    grep -qF "Could not store the setting \"$setting\": " "$check_log" ||
        fail "the failed write of $setting is not logged"
done
kill -0 "$engine_pid" || fail "Spindrel died"
finish
