#!/usr/bin/env bash
# Per-thread cost of message-loop threads: 2,000 threads, first with a timer that never fires
# during the run (idle cost), then with the 50 ms timer that every connection thread runs.
# Usage: bench/threads.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build}/bin/ThreadBench"
[ -x "$bin" ] || { echo "build first: scripts/build ${1:-build}" >&2; exit 1; }
echo "== idle threads (1 h timer)"
"$bin" 2000 3600000 5
echo
echo "== connection-like threads (50 ms timer)"
"$bin" 2000 50 5
