#!/usr/bin/env bash
# The engine's POP3 proxy side by side with perdition, both in front of one dovecot, curl as the
# client: logins per second (8 clients, each login a LIST) and MB/s of a 50 MiB RETR, a direct
# connection as the baseline, and the ratios. The Telnet and RTSP proxies have no packaged peer:
# the round trip of one line through each, next to a direct connection.
# Usage: bench/fronts.sh [BUILD_DIR]     (root; scripts/install-deps bench installs the peers)
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bin="$build/bin"
[ -x "$bin/Brackenfold" ] && [ -x "$bin/engine_WriteServices" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
for p in dovecot perdition.pop3 curl socat; do command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }; done
[ "$(id -u)" = 0 ] || { echo "dovecot needs root" >&2; exit 1; }
CLIENTS=8 SECONDS_RATE=5 BIG=$((50 << 20)) BIG_RUNS=3
source tests/script-helpers.sh
source tests/engine/mail/dovecot.sh
use_scratch
start_dovecot alice:4096 big:$BIG || exit 1

perdition_port=$(free_port)
perdition.pop3 --no_daemon -f /dev/null -n -b 127.0.0.1 -l "$perdition_port" -s "127.0.0.2:$dport" \
    --pid_file "$work/perdition.pid" --ssl_mode none -M "" >"$work/perdition.log" 2>&1 &
pids+=($!)
engine_port=$(free_port) telnet_port=$(free_port) rtsp_port=$(free_port)
export QUOBREL_ROOT="$work/root"
mkdir -p "$QUOBREL_ROOT"
"$bin/bfreg" set 'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\Trevallo\Setup' Port "$(free_port)"
"$bin/engine_WriteServices" pop3 "$engine_port:#:127.0.0.2:$dport" telnet "$telnet_port" rtsp "$rtsp_port" >/dev/null
"$bin/Brackenfold" 2>"$work/engine.log" &
pids+=($!)
unset QUOBREL_ROOT
for p in "$perdition_port" "$engine_port" "$telnet_port" "$rtsp_port"; do
    wait_listening "$p" 20 || { echo "nothing listens on $p" >&2; cat "$work/perdition.log" >&2; exit 1; }
done

# logins HOST PORT: logins per second of $CLIENTS curl loops for $SECONDS_RATE seconds.
logins() {
    local i end=$((SECONDS + SECONDS_RATE)) out="$work/logins.$2"
    : >"$out"
    for i in $(seq "$CLIENTS"); do
        (n=0; while [ $SECONDS -lt $end ]; do
            curl -s --max-time 5 "pop3://alice:pw@$1:$2/" >/dev/null && n=$((n + 1))
        done; echo "$n" >>"$out") &
    done
    wait $(jobs -p | grep -v -F -f <(printf '%s\n' "${pids[@]}")) 2>/dev/null
    awk -v s="$SECONDS_RATE" '{ n += $1 } END { printf "%.0f", n / s }' "$out"
}
# retr HOST PORT: the best MB/s of $BIG_RUNS RETRs of the big message.
retr() {
    local best=0 i speed
    for i in $(seq "$BIG_RUNS"); do
        speed=$(curl -s --max-time 120 "pop3://big:pw@$1:$2/1" -o /dev/null -w '%{speed_download}')
        best=$(awk -v a="$best" -v b="$speed" 'BEGIN { print (b > a) ? b : a }')
    done
    awk -v b="$best" 'BEGIN { printf "%.0f", b / 1e6 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

direct_logins=$(logins 127.0.0.2 "$dport")
engine_logins=$(logins 127.0.0.1 "$engine_port")
perdition_logins=$(logins 127.0.0.1 "$perdition_port")
direct_mbs=$(retr 127.0.0.2 "$dport")
engine_mbs=$(retr 127.0.0.1 "$engine_port")
perdition_mbs=$(retr 127.0.0.1 "$perdition_port")
printf '%-10s %10s %8s\n' "POP3" "logins/s" "MB/s"
printf '%-10s %10s %8s\n' direct "$direct_logins" "$direct_mbs"
printf '%-10s %10s %8s\n' engine "$engine_logins" "$engine_mbs"
printf '%-10s %10s %8s\n' perdition "$perdition_logins" "$perdition_mbs"
echo "engine/direct: logins $(ratio "$engine_logins" "$direct_logins"), MB/s $(ratio "$engine_mbs" "$direct_mbs")"
echo "engine/perdition: logins $(ratio "$engine_logins" "$perdition_logins"), MB/s $(ratio "$engine_mbs" "$perdition_mbs")"

# Round trips of one line to an echo server: direct, through the Telnet prompt, and of an RTSP
# OPTIONS through the RTSP proxy to a server that answers at once.
echo_port=$(free_port) answer_port=$(free_port)
socat TCP-LISTEN:"$echo_port",bind=127.0.0.1,reuseaddr,fork EXEC:cat &
pids+=($!)
python3 - "$answer_port" <<'PY' &
import socket, sys, threading
listener = socket.create_server(("127.0.0.1", int(sys.argv[1])))
def serve(conn):
    buf = b""
    while chunk := conn.recv(65536):
        buf += chunk
        while b"\r\n\r\n" in buf:
            head, _, buf = buf.partition(b"\r\n\r\n")
            cseq = [l for l in head.split(b"\r\n") if l.startswith(b"CSeq:")][0]
            conn.sendall(b"RTSP/1.0 200 OK\r\n" + cseq + b"\r\n\r\n")
while True:
    threading.Thread(target=serve, args=(listener.accept()[0],), daemon=True).start()
PY
pids+=($!)
wait_listening "$echo_port"; wait_listening "$answer_port"
python3 - "$echo_port" "$telnet_port" "$answer_port" "$rtsp_port" <<'PY'
import socket, sys, time
echo, telnet, answer, rtsp = (int(a) for a in sys.argv[1:])
N = 2000
def until(s, text):
    buf = b""
    while text not in buf:
        buf += s.recv(65536)
def rtt(s, message, reply):
    start = time.perf_counter()
    for _ in range(N):
        s.sendall(message)
        until(s, reply)
    return (time.perf_counter() - start) / N * 1e6
direct = socket.create_connection(("127.0.0.1", echo))
via = socket.create_connection(("127.0.0.1", telnet))
until(via, b"Brackenfold>")
time.sleep(0.2)
via.sendall(b"127.0.0.1:%d\r\n" % echo)
until(via, b"Connected to")
d, t = rtt(direct, b"ping\n", b"ping\n"), rtt(via, b"ping\n", b"ping\n")
print("Telnet round trip: direct %.0f us, through the proxy %.0f us (%.2fx)" % (d, t, t / d))
options = b"OPTIONS rtsp://127.0.0.1:%d/x RTSP/1.0\r\nCSeq: 1\r\n\r\n" % answer
direct = socket.create_connection(("127.0.0.1", answer))
via = socket.create_connection(("127.0.0.1", rtsp))
d, r = rtt(direct, options, b"\r\n\r\n"), rtt(via, options, b"\r\n\r\n")
print("RTSP round trip: direct %.0f us, through the proxy %.0f us (%.2fx)" % (d, r, r / d))
PY
