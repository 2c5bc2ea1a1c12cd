#!/usr/bin/env bash
# Scheduled tasks and reports over the configuration protocol (TaskReportCodesCheck, $1) against the
# engine under its host, whose reports file also holds reports of the classes that are no kind.
set -uo pipefail
check="$1"
bin="$BUILD_BIN"
source "$(dirname "$0")/../http/proxy-peers.sh"
use_scratch
check_name="task and report codes" check_log="$work/root.log"
# seeded_engine: the engine on free ports, its reports file seeded; tried again when a port was taken.
seeded_engine() {
    for _ in 1 2 3; do
        mkdir -p "$work/root/Brackenfold/Data"
        "$check" seed "$work/root/Brackenfold/Data" || return 1
        start_engine_on "$work/root" 127.0.0.1 "$(free_port)" "$(free_port)" && return 0
        rm -rf "$work/root"
    done
    return 1
}
seeded_engine || { fail "the engine did not start on its seeded reports"; finish; }
"$check" "$config_port" || fail "TaskReportCodesCheck"
kill -0 "$engine_pid" || fail "the engine died"
finish
