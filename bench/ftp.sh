#!/usr/bin/env bash
# A 1 GiB RETR with curl from vsftpd on 127.0.0.2: directly, through the engine's FTP proxy and
# through ftp-proxy, passive, best MB/s of several runs each, the ratios to direct, and the CPU time
# the proxy spent per GiB (which a busy machine disturbs less than the rate); then the same from
# vsftpd with implicit TLS, curl speaking TLS itself (direct) or plain to the engine, which speaks TLS
# to the server (ftp-proxy has no TLS towards servers). Each proxy runs pinned to the same CPUs
# (bench/pinning.sh), curl on others and vsftpd on the origin's.
# Usage: bench/ftp.sh [BUILD_DIR] [RUNS]     (as root; scripts/install-deps bench installs the peers)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-3}"
BUILD_BIN="$build/bin"
[ -x "$BUILD_BIN/Brackenfold" ] && [ -x "$BUILD_BIN/engine_WriteServices" ] ||
    { echo "build first: scripts/build $build" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "run as root: vsftpd serves its anonymous sessions as user ftp" >&2; exit 1; }
for p in vsftpd ftp-proxy curl taskset openssl; do
    command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }
done
source tests/script-helpers.sh
source tests/engine/ftp/vsftpd.sh
source bench/pinning.sh
use_scratch

vs_port=$(free_port)
vsftpd_conf "$vs_port" >"$work/vsftpd.conf"
head -c 1G /dev/zero >"$work/ftp/big.bin"
vsftpd "$work/vsftpd.conf" &
pids+=($!)
wait_listening "$vs_port" 10 || { echo "vsftpd did not start" >&2; exit 1; }
pin "$ORIGIN_CPUS" "${pids[-1]}"
tls_port=$(free_port)
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/server.key" -out "$work/server.crt" -subj /CN=bench \
    -days 2 2>/dev/null
{
    vsftpd_conf "$tls_port"
    vsftpd_tls YES "$work/server.crt" "$work/server.key"
} >"$work/vsftpd-tls.conf"
vsftpd "$work/vsftpd-tls.conf" &
pids+=($!)
wait_listening "$tls_port" 10 || { echo "vsftpd with TLS did not start" >&2; exit 1; }
pin "$ORIGIN_CPUS" "${pids[-1]}"

engine_port=$(free_port) engine_tls=$(free_port)
start_engine_with "$work/root" "$work/engine.log" "" ftp "$engine_port" ftp "$engine_tls,ssl" || exit 1
wait_listening "$engine_port" 20 "$engine_pid" || { echo "the engine did not listen" >&2; exit 1; }
wait_listening "$engine_tls" 20 "$engine_pid" || { echo "the engine did not listen" >&2; exit 1; }
pin "$PROXY_CPUS" "$engine_pid"

fp_port=$(free_port)
cat >"$work/ftp-proxy.conf" <<CONF
[-Global-]
Listen 127.0.0.1
Port $fp_port
ServerType standalone
DestinationAddress 127.0.0.2
DestinationPort $vs_port
DestinationTransferMode passive
User nobody
Group nogroup
PidFile $work/fp/ftp-proxy.pid
LogDestination $work/fp/ftp-proxy.log
CONF
# It writes its log as the user it becomes.
mkdir -p "$work/fp" && chown nobody "$work/fp"
ftp-proxy -d -n -f "$work/ftp-proxy.conf" &
pids+=($!)
ftpproxy_pid=$!
wait_listening "$fp_port" 10 || { echo "ftp-proxy did not start" >&2; exit 1; }
pin "$PROXY_CPUS" "${pids[-1]}"

# ticks PID: CPU ticks of the process and of its children that have ended (ftp-proxy serves each
# session in a child of its own).
ticks() {
    python3 -c "import sys; f = open('/proc/%s/stat' % sys.argv[1]).read().rsplit(')', 1)[1].split(); print(sum(int(x) for x in f[11:15]))" "$1"
}
# best URL [PID]: the best MB/s of the runs; with PID, $cpu gets the CPU ms that process spent per
# GiB, on average.
best() {
    local url=$1 pid=${2:-} i speed top=0 before=0
    [ -z "$pid" ] || before=$(ticks "$pid")
    for ((i = 0; i < runs; i++)); do
        speed=$(taskset -c "$LOAD_CPUS" curl -k -sS --max-time 120 -o /dev/null -w '%{speed_download}' "$url")
        top=$(python3 -c "import sys; print(max(float(sys.argv[1]), float(sys.argv[2]) / 1e6))" "$top" "$speed")
    done
    [ -z "$pid" ] || cpu=$((($(ticks "$pid") - before) * 1000 / $(getconf CLK_TCK) / runs))
    printf '%.0f' "$top"
}
direct=$(best "ftp://127.0.0.2:$vs_port/big.bin")
best "ftp://anonymous%40127.0.0.2%3A$vs_port:x@127.0.0.1:$engine_port/big.bin" "$engine_pid" >"$work/rate"
engine=$(cat "$work/rate") engine_cpu=$cpu
best "ftp://anonymous:x@127.0.0.1:$fp_port/big.bin" "$ftpproxy_pid" >"$work/rate"
ftpproxy=$(cat "$work/rate") ftpproxy_cpu=$cpu
printf '%-12s %8s %8s %12s\n' "1 GiB RETR" "MB/s" "x direct" "CPU ms/GiB"
printf '%-12s %8s %8s %12s\n' direct "$direct" 1.00 -
printf '%-12s %8s %8s %12s\n' engine "$engine" "$(ratio "$engine" "$direct")" "$engine_cpu"
printf '%-12s %8s %8s %12s\n' ftp-proxy "$ftpproxy" "$(ratio "$ftpproxy" "$direct")" "$ftpproxy_cpu"
tls_direct=$(best "ftps://127.0.0.2:$tls_port/big.bin")
best "ftp://anonymous%40127.0.0.2%3A$tls_port:x@127.0.0.1:$engine_tls/big.bin" "$engine_pid" >"$work/rate"
tls_engine=$(cat "$work/rate") tls_engine_cpu=$cpu
printf '%-12s %8s %8s %12s\n' "TLS direct" "$tls_direct" 1.00 -
printf '%-12s %8s %8s %12s\n' "TLS engine" "$tls_engine" "$(ratio "$tls_engine" "$tls_direct")" "$tls_engine_cpu"
