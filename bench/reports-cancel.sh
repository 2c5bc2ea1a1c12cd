#!/usr/bin/env bash
# Soak: report builds over MB megabytes of generated audit files stopped (141), reloaded (138) and
# deleted (139) mid-build at random moments, then the engine stopped while two builds run, started
# again, and one build started and stopped. Run it on a sanitizer build to have the engine checked
# (scripts/build build-asan -DQUOBREL_SANITIZE=address, or thread): any sanitizer report fails it.
# The files are made on the fly and removed at the end.
# Usage: bench/reports-cancel.sh [BUILD_DIR]   (MB, USERS, ROUNDS)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bin="$build/bin"
export BUILD_BIN="$(cd "$bin" && pwd)"
for program in Brackenfold bfreg engine_WriteServices ReportsCancelSoak; do
    [ -x "$bin/$program" ] || { echo "build first: $program is missing in $bin" >&2; exit 1; }
done
MB=${MB:-2048} USERS=${USERS:-100} ROUNDS=${ROUNDS:-5}
source tests/script-helpers.sh
use_scratch

root="$work/engine"
audit="$root/Brackenfold/Data/Audit"
mkdir -p "$audit"
# One user's traffic made once (about 68 bytes a line), then copied under every user's name.
lines=$((MB * 1024 * 1024 / USERS / 68))
echo "generating $MB MB of audit files: $USERS users of $lines lines"
python3 bench/make-usage-logs.py "$work/template" /dev/null 1 "$lines" proxy
seq -f "user%03.0f" 0 $((USERS - 1)) |
    xargs -P 4 -I{} sh -c "sed 's/\tuser000\t/\t{}\t/' '$work/template/user000.log' >'$audit/{}.log'"
rm -rf "$work/template"
echo "audit files: $(du -sh "$audit" | cut -f1)"

failures=0
log() { echo "$*"; }
config_port=$(free_port)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0}
start() {  # start LOG
    start_engine_with "$root" "$1" "$config_port" http "$(free_port)"
    wait_listening "$config_port" 60 "$engine_pid" || { cat "$1" >&2; exit 1; }
}
stop() {  # stop: SIGTERM, the seconds the engine took to end, and its exit code
    local begin=$SECONDS code=0
    kill -TERM "$engine_pid"
    wait "$engine_pid" || code=$?
    log "engine stopped in $((SECONDS - begin)) s, exit $code"
    [ "$code" = 0 ] || failures=$((failures + 1))
}

start "$work/engine1.log"
"$bin/ReportsCancelSoak" "$config_port" "$USERS" "$ROUNDS" before || failures=$((failures + 1))
stop
start "$work/engine2.log"
"$bin/ReportsCancelSoak" "$config_port" "$USERS" "$ROUNDS" after || failures=$((failures + 1))
stop

for engine_log in "$work"/engine*.log; do
    if grep -qE "Sanitizer|runtime error" "$engine_log"; then
        grep -E -A30 "Sanitizer|runtime error" "$engine_log" | head -80
        failures=$((failures + 1))
    fi
done
[ "$failures" = 0 ] && log "soak passed" || { log "soak: $failures failures"; exit 1; }
