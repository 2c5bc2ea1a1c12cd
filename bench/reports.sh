#!/usr/bin/env bash
# The 22 web-usage reports built over the configuration protocol from generated audit files beside
# sarg's report of the same traffic as a squid access.log: seconds and peak memory of each, ROUNDS
# rounds interleaved, both pinned to $PROXY_CPUS (bench/pinning.sh), with the ratios.
# Usage: bench/reports.sh [BUILD_DIR]   (USERS, LINES, ROUNDS; scripts/install-deps bench installs sarg)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bin="$build/bin"
export BUILD_BIN="$(cd "$bin" && pwd)"
[ -x "$bin/Brackenfold" ] && [ -x "$bin/ReportsBench" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
command -v sarg >/dev/null || { echo "missing sarg: scripts/install-deps bench" >&2; exit 1; }
USERS=${USERS:-100} LINES=${LINES:-2000000} ROUNDS=${ROUNDS:-3}
source tests/script-helpers.sh
source bench/pinning.sh
use_scratch

root="$work/engine"
data="$root/Brackenfold/Data"
echo "generating $LINES audit lines for $USERS users, and the same as an access.log"
# "proxy": the name engine_WriteServices gives the HTTP proxy service
python3 bench/make-usage-logs.py "$data/Audit" "$work/access.log" "$USERS" "$LINES" proxy
largest=$(ls -S "$data/Audit" | head -1)
echo "audit files: $(du -sh "$data/Audit" | cut -f1), largest $(du -k "$data/Audit/$largest" | cut -f1) KiB; access.log $(du -h "$work/access.log" | cut -f1)"

config_port=$(free_port)
start_engine_with "$root" "$work/engine.log" "$config_port" http "$(free_port)"
wait_listening "$config_port" 10 "$engine_pid"
pin "$PROXY_CPUS" "$engine_pid"
"$bin/ReportsBench" "$config_port" "$USERS" add >/dev/null  # the users, and a first build to warm the files

cat >"$work/sarg.conf" <<CONF
access_log $work/access.log
output_dir $work/sarg-out
overwrite_report yes
date_format e
resolve_ip no
lastlog 0
CONF

kib() { awk -v k="$1" '$1 == k {print $2}' "/proc/$engine_pid/status"; }
engine_seconds=() sarg_seconds=() sarg_kib=()
for round in $(seq "$ROUNDS"); do
    base=$(kib VmRSS:)
    out=$("$bin/ReportsBench" "$config_port" "$USERS")
    engine_seconds+=("$(awk '{print $(NF-1)}' <<<"$out")")
    rm -rf "$work/sarg-out"
    /usr/bin/time -f "%e %M" -o "$work/sarg.time" taskset -c "$PROXY_CPUS" sarg -f "$work/sarg.conf" >/dev/null 2>&1 || true
    read -r s m <"$work/sarg.time"
    sarg_seconds+=("$s") sarg_kib+=("$m")
    echo "round $round: engine $out (rss before $base KiB), sarg ${s} s ${m} KiB"
done
peak=$(kib VmHWM:)
python3 - "$peak" "${engine_seconds[*]}" "${sarg_seconds[*]}" "${sarg_kib[*]}" <<'PY'
import statistics, sys
peak = int(sys.argv[1])
e = [float(x) for x in sys.argv[2].split()]
s = [float(x) for x in sys.argv[3].split()]
m = [int(x) for x in sys.argv[4].split()]
ratios = [b / a for a, b in zip(e, s)]
print("engine: %.2f s median (22 reports), peak %d KiB" % (statistics.median(e), peak))
print("sarg:   %.2f s median, peak %d KiB" % (statistics.median(s), max(m)))
print("speed (sarg s / engine s): %.2f (%.2f-%.2f); memory (engine / sarg): %.2f"
      % (statistics.median(ratios), min(ratios), max(ratios), peak / max(m)))
PY
