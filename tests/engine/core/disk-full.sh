#!/usr/bin/env bash
# A full disk under a running engine (DiskFullCheck, $1): its state lives on a small tmpfs of this
# test's own mount namespace. Each failed save is reported twice (errors 9 and 10), the engine keeps
# answering, and it stops at once when asked.
set -uo pipefail
check="$1"
if [ -z "${DISK_FULL_OWN_MOUNTS:-}" ]; then
    DISK_FULL_OWN_MOUNTS=1 exec unshare --mount --propagation private "$0" "$@" 2>/dev/null || exit 77
fi
source "$(dirname "$0")/../../script-helpers.sh"
use_scratch
failures=0
check_name="disk full"
check_log="$work/engine.log"
disk="$work/disk"
mkdir -p "$disk"
mount -t tmpfs -o size=4m disk-full-test "$disk" || exit 77
trap 'end_scratch; umount -l "$disk" 2>/dev/null' EXIT

config_port="$(free_port)"
start_engine_with "$disk/root" "$check_log" "$config_port" http "$(free_port)" || exit 1
wait_listening "$config_port" 20 "$engine_pid" || { cat "$check_log" >&2; exit 1; }
"$check" "$config_port" "$disk/filler" || fail "DiskFullCheck"

# A full disk is reported as a file error (9), then again once the requests were cancelled (10).
grep -q '^[0-9: -]*error 9: ' "$check_log" || fail "no file error reported"
grep -q '^[0-9: -]*error 10: ' "$check_log" || fail "no disk-full report after the cancel"
kill -TERM "$engine_pid"
for _ in $(seq 200); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$engine_pid" 2>/dev/null && fail "the engine did not stop within 20 s"
wait "$engine_pid"
code=$?
[ "$code" = 0 ] || fail "the engine exited with $code"
finish
