#!/usr/bin/env bash
# The HTTP proxy's ftp:// gateway beside squid's, both fetching from one vsftpd on 127.0.0.2, with
# curl asking vsftpd directly as the baseline: MB/s of a 1 GiB file and listings per second of a
# 2,000-file folder, one request per connection, rounds interleaved; the ratios and their spread.
# Neither proxy keeps copies (the engine's cache is off, squid caches nothing), so every request
# reaches vsftpd. Each proxy runs pinned to the same CPUs (bench/pinning.sh), the clients on others
# and vsftpd on the origin's.
# Usage: bench/ftp-gateway.sh [BUILD_DIR] [ROUNDS] [LISTINGS]   (as root; scripts/install-deps bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
rounds="${2:-3}"
listings="${3:-100}"
bin="$build/bin"
BUILD_BIN="$bin"
[ -x "$bin/Brackenfold" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "run as root: vsftpd serves its anonymous sessions as user ftp" >&2; exit 1; }
for p in vsftpd squid curl taskset python3; do
    command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }
done
source tests/engine/http/proxy-peers.sh
source tests/engine/ftp/vsftpd.sh
source bench/pinning.sh
use_scratch

vs_port=$(free_port)
vsftpd_conf "$vs_port" max_clients=0 max_per_ip=0 >"$work/vsftpd.conf"
head -c 1G /dev/zero >"$work/ftp/big.bin"
mkdir -p "$work/ftp/many"
for ((i = 0; i < 2000; i++)); do : >"$work/ftp/many/file-$i.txt"; done
vsftpd "$work/vsftpd.conf" &
pids+=($!)
wait_listening "$vs_port" 10 || { echo "vsftpd did not start" >&2; exit 1; }
pin "$ORIGIN_CPUS" "${pids[-1]}"

base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
mkdir -p "$work/engine-root"
QUOBREL_ROOT="$work/engine-root" "$bin/bfreg" set "$base\\HttpCache" DiskSize 0
start_engine "$work/engine-root" || { echo "the engine did not listen" >&2; exit 1; }
pin "$PROXY_CPUS" "$engine_pid"

squid_port=$(free_port)
mkdir -p "$work/squid" && chmod 777 "$work/squid"
cat >"$work/squid/squid.conf" <<CONF
http_port 127.0.0.1:$squid_port
http_access allow all
cache deny all
pid_filename $work/squid/squid.pid
cache_log $work/squid/cache.log
access_log none
coredump_dir $work/squid
pinger_enable off
netdb_filename none
shutdown_lifetime 1 second
CONF
squid -N -f "$work/squid/squid.conf" 2>"$work/squid/stderr" &
pids+=($!)
wait_listening "$squid_port" 20 || { echo "squid did not start" >&2; exit 1; }
pin "$PROXY_CPUS" "${pids[-1]}"

origin="ftp://127.0.0.2:$vs_port"
# proxy_of KIND: curl's proxy option for the kind.
proxy_of() {
    case $1 in
        engine) echo "-x 127.0.0.1:$engine_port" ;;
        squid) echo "-x 127.0.0.1:$squid_port" ;;
        direct) echo "" ;;
    esac
}
# rate KIND: MB/s of the 1 GiB file, its sha256 not checked (zeros), its size is.
rate() {
    local out
    # shellcheck disable=SC2046
    out=$(taskset -c "$LOAD_CPUS" curl -sS --max-time 300 $(proxy_of "$1") -o /dev/null \
        -w '%{size_download} %{speed_download}' "$origin/big.bin")
    [ "${out%% *}" = $((1 << 30)) ] || { echo "$1: a short download (${out%% *} bytes)" >&2; exit 1; }
    python3 -c "import sys; print('%.0f' % (float(sys.argv[1]) / 1e6))" "${out##* }"
}
# listing_rate KIND: listings of the 2,000-file folder per second, each on a connection of its own.
listing_rate() {
    local port=0
    case $1 in engine) port=$engine_port ;; squid) port=$squid_port ;; esac
    taskset -c "$LOAD_CPUS" python3 - "$1" "$port" "$vs_port" "$listings" <<'PY'
import ftplib, socket, sys, time
kind, port, vs_port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
url = "ftp://127.0.0.2:%d/many/" % vs_port
start = time.monotonic()
for _ in range(count):
    if kind == "direct":
        f = ftplib.FTP()
        f.connect("127.0.0.2", vs_port)
        f.login()
        lines = []
        f.retrlines("LIST many", lines.append)
        f.quit()
        if len(lines) != 2000: sys.exit("direct: %d lines" % len(lines))
        continue
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET " + url.encode() + b" HTTP/1.0\r\n\r\n")
    page = bytearray()
    while chunk := s.recv(1 << 16):
        page += chunk
    s.close()
    if b" 200 " not in page[:20] or page.count(b"file-1999.txt") < 1: sys.exit("%s: no whole listing" % kind)
print("%.1f" % (count / (time.monotonic() - start)))
PY
}

declare -A mbs lps
kinds=(direct engine squid)
for ((r = 1; r <= rounds; r++)); do
    for kind in "${kinds[@]}"; do
        mbs[$kind]+="$(rate "$kind") "
        lps[$kind]+="$(listing_rate "$kind") "
    done
done

# summary NAME ARRAY KIND: the median of the rounds and each round's ratio to direct.
median() { python3 -c "import statistics, sys; print('%.1f' % statistics.median(map(float, sys.argv[1:])))" "$@"; }
spread() {
    python3 -c "
import sys
a, b = sys.argv[1].split(), sys.argv[2].split()
r = [float(x) / float(y) for x, y in zip(a, b)]
print('%.2f (rounds %s)' % (sorted(r)[len(r) // 2], ' '.join('%.2f' % x for x in r)))" "$1" "$2"
}
printf '%-8s %10s %14s\n' "" "1 GiB MB/s" "listings/s"
for kind in "${kinds[@]}"; do
    # shellcheck disable=SC2086
    printf '%-8s %10s %14s\n' "$kind" "$(median ${mbs[$kind]})" "$(median ${lps[$kind]})"
done
echo "engine/direct MB/s:       $(spread "${mbs[engine]}" "${mbs[direct]}")"
echo "engine/squid MB/s:        $(spread "${mbs[engine]}" "${mbs[squid]}")"
echo "engine/direct listings/s: $(spread "${lps[engine]}" "${lps[direct]}")"
echo "engine/squid listings/s:  $(spread "${lps[engine]}" "${lps[squid]}")"
echo "aims: MB/s within 10% of direct and not below squid's; listings at squid's rate"
