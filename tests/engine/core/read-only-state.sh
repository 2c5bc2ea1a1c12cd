#!/usr/bin/env bash
# A state folder that turns read-only under a running engine (ReadOnlyStateCheck, $1), in this
# test's own mount namespace: what the engine could not store is logged, and what it answers and
# runs stays what is stored. The registry holds its hive files open for writing, which the kernel
# will not remount read-only: a copy of them, read-only, is mounted over the folder instead, and
# the engine reopens the hives it finds replaced. The data folder is mounted read-only over itself.
set -uo pipefail
check="$1"
source "$(dirname "$0")/../../script-helpers.sh"
own_mounts "$@"
use_scratch
failures=0
check_name="read-only state folder"
check_log="$work/engine.log"
root="$work/root"
data="$root/Brackenfold/Data"
# The mounts go before the scratch folder does.
trap 'umount -l "$data" "$root/registry" 2>/dev/null; end_scratch' EXIT

config_port="$(free_port)"
start_engine_with "$root" "$check_log" "$config_port" http "$(free_port)" || exit 1
wait_listening "$config_port" 20 "$engine_pid" || { cat "$check_log" >&2; exit 1; }

cat >"$work/lock" <<LOCK
#!/usr/bin/env bash
set -e
mkdir "$work/registry-copy"
cp -a "$root/registry/." "$work/registry-copy/"
mount --bind "$work/registry-copy" "$root/registry"
mount -o remount,bind,ro "$root/registry"
mount --bind "$data" "$data"
mount -o remount,bind,ro "$data"
LOCK
chmod +x "$work/lock"
"$check" "$config_port" "$work/lock" || fail "ReadOnlyStateCheck"

for setting in 'HTTP Prefetch\MaxThreads' 'HTTP\Setup\SysAdminLine1'; do
    grep -qF "error 9: Could not store the setting \"$setting\": " "$check_log" ||
        fail "the failed write of $setting is not logged"
done
for record in 'change of the site "kept"' 'new site "never added"' 'removal of the site "kept"' \
    'change of the user "kept"' "ad database's header" "ad database's date" \
    'member "kept" of the group "kept group"' 'users and groups changed in this batch'; do
    grep -qF "error 9: Could not store the $record: " "$check_log" || fail "the $record not stored is not logged"
done
kill -0 "$engine_pid" || fail "the engine died"
finish
