#!/usr/bin/env bash
# The POP3 proxy under the host, with dovecot on 127.0.0.2 as the real server:
# - curl, fetchmail and python's poplib fetch a 1 MiB message byte for byte through it, with the
#   server after '#' in the user name, after another separator, or the default server;
# - CAPA and NOOP before USER get -ERR and the login goes on; QUIT before USER is answered;
# - the server's greeting is hidden also when it comes in two pieces;
# - a USER without a server and an unreachable server end the connection, logged;
# - 1-byte pieces, a 1 MiB line and binary junk neither crash the engine nor keep a thread.
set -uo pipefail
bin="$BUILD_BIN"
source "$(dirname "$0")/../../script-helpers.sh"
if [ "$(id -u)" != 0 ] || ! command -v dovecot >/dev/null; then
    echo "SKIP: needs root and dovecot-pop3d (dovecot's own users run its processes)"
    exit 77
fi
use_scratch
check_name="POP3 proxy" check_log="$work/engine.log"

# --- dovecot with one user and a 1 MiB message.
source "$(dirname "$0")/dovecot.sh"
start_dovecot alice:1048576 || exit 1
dv=$dovecot_dir

# A server whose greeting comes in two pieces, then answers USER with "+OK user <line>".
split_port=$(free_port)
python3 - "$split_port" <<'PY' &
import socket, sys, time
listener = socket.create_server(("127.0.0.1", int(sys.argv[1])))
while True:
    conn, _ = listener.accept()
    conn.sendall(b"+OK gree")
    time.sleep(0.3)
    conn.sendall(b"ting\r")
    time.sleep(0.3)
    conn.sendall(b"\n")
    line = conn.makefile("rb").readline()
    conn.sendall(b"+OK user " + line)
    conn.close()
PY
pids+=($!)
wait_listening "$split_port" 10

# --- The engine: '#' with no default, '%' with no default, '#' with dovecot as the default.
hash_port=$(free_port) pct_port=$(free_port) def_port=$(free_port)
start_engine_with "$work/root" "$check_log" "" \
    pop3 "$hash_port:#" pop3 "$pct_port:%" pop3 "$def_port:#:127.0.0.2:$dport" ||
    { echo "FAIL: services file" >&2; exit 1; }
for p in "$hash_port" "$pct_port" "$def_port"; do
    wait_listening "$p" 20 "$engine_pid" || { fail "the POP3 proxy did not listen on $p"; finish; }
done
logs="$work/root/Brackenfold/Data/Logs"

# --- Real clients fetch the message byte for byte.
message="$dv/mail/alice/Maildir/new/1.host"
python3 -c "import sys; sys.stdout.buffer.write(open(sys.argv[1],'rb').read().replace(b'\n', b'\r\n'))" "$message" >"$work/expected"
# dovecot moves the message once it was read: its body is kept for fetchmail's check.
sed -n '/^$/,$p' "$message" | tail -n +2 >"$work/body"
# curl takes the server inside the URL's user name, escaped.
curl -s --max-time 30 "pop3://alice%23127.0.0.2%3A$dport:pw@127.0.0.1:$hash_port/1" -o "$work/curl.out" ||
    fail "curl through the proxy failed"
cmp -s "$work/curl.out" "$work/expected" || fail "curl's message differs from the stored one"
curl -s --max-time 30 "pop3://127.0.0.1:$def_port/1" -u "alice:pw" -o "$work/curl-default.out" ||
    fail "curl to the default server failed"
cmp -s "$work/curl-default.out" "$work/expected" || fail "the default server's message differs"
curl -s --max-time 30 "pop3://alice%25127.0.0.2%3A$dport:pw@127.0.0.1:$pct_port/1" -o "$work/curl-pct.out" ||
    fail "curl with the '%' separator failed"
cmp -s "$work/curl-pct.out" "$work/expected" || fail "the '%' separator's message differs"

python3 - "$hash_port" "$dport" "$work/expected" <<'PY' || fail "poplib through the proxy"
import poplib, sys
port, dport, expected = int(sys.argv[1]), sys.argv[2], open(sys.argv[3], "rb").read()
p = poplib.POP3("127.0.0.1", port, timeout=20)
assert p.getwelcome().startswith(b"+OK 127.0.0.1 Brackenfold "), p.getwelcome()
for command in ("CAPA", "NOOP"):
    try:
        p._shortcmd(command)
        raise SystemExit(command + " was not refused")
    except poplib.error_proto as e:
        assert b"unknown POP command" in e.args[0], e
p.user("alice#127.0.0.2:" + dport)
p.pass_("pw")
_, lines, _ = p.retr(1)
assert b"\r\n".join(lines) + b"\r\n" == expected, "poplib's message differs"
p.quit()
PY

cat >"$work/fetchmailrc" <<RC
poll 127.0.0.1 service $hash_port protocol pop3 auth password user "alice#127.0.0.2:$dport" password "pw" keep sslproto '' mda "cat > $work/fetched"
RC
chmod 600 "$work/fetchmailrc"
HOME="$work" timeout 30 fetchmail -f "$work/fetchmailrc" --nosyslog -s >"$work/fetchmail.log" 2>&1 ||
    fail "fetchmail through the proxy: $(tail -3 "$work/fetchmail.log")"
sed -n '/^$/,$p' "$work/fetched" 2>/dev/null | tail -n +2 >"$work/fetched-body"
cmp -s "$work/body" "$work/fetched-body" || fail "fetchmail's message body differs"

# --- The dialogue before the server: QUIT, the split greeting, no server, an unreachable one.
# talk PORT SCRIPT...: sends each line in turn, 0.2 s apart, and prints what came back.
talk() {
    python3 -c 'import sys; from script_client import talk
out = talk(int(sys.argv[1]), [line.encode() + b"\r\n" for line in sys.argv[2:]], 0.2, 5)
sys.stdout.write(out.decode("latin-1").replace("\r", ""))' "$@"
}
out=$(talk "$hash_port" QUIT)
[ "$(echo "$out" | tail -1)" = "+OK" ] || fail "QUIT before USER: $out"
out=$(talk "$hash_port" "USER bob#127.0.0.1:$split_port")
echo "$out" | grep -q "gree\|ting" && fail "a greeting in pieces leaked: $out"
echo "$out" | grep -q "^+OK user USER bob$" || fail "the USER line did not reach the split server: $out"
# A client that ends its sending right after USER: the line still goes ahead of that end.
out=$(printf 'USER bob#127.0.0.1:%s\r\n' "$split_port" | timeout 5 socat -t 4 - TCP:127.0.0.1:"$hash_port" | tr -d '\r')
grep -q "^+OK user USER bob$" <<<"$out" || fail "USER followed by the client's end: $out"
out=$(talk "$hash_port" "USER nobody")
[ "$(echo "$out" | wc -l)" = 1 ] || fail "USER without a server was answered: $out"
refused=$(free_port)
talk "$hash_port" "USER bob#127.0.0.1:$refused" >/dev/null
sleep 0.5
[ "$(grep -c "unable to connect" "$logs/POP3 $hash_port.log" 2>/dev/null)" -ge 2 ] ||
    fail "the failed servers were not logged as unable to connect"

# --- Hostile clients.
idle_threads=$(engine_threads)
python3 - "$hash_port" "$dport" <<'PY' || fail "hostile input"
import os, sys
from script_client import connect, read_all, send_bytewise
port, dport = int(sys.argv[1]), sys.argv[2]
def greeted():
    s = connect(port)
    assert s.recv(100).startswith(b"+OK")
    return s
# One byte at a time still logs in.
s = greeted()
send_bytewise(s, ("USER alice#127.0.0.2:%s\r\nPASS pw\r\nSTAT\r\nQUIT\r\n" % dport).encode())
out = read_all(s)
assert b"+OK Logged in.\r\n+OK 1 " in out and out.endswith(b"+OK Logging out.\r\n"), out
# A 1 MiB line: -ERR and the close.
s = greeted()
try:
    s.sendall(b"x" * (1 << 20))
except OSError:
    pass
out = read_all(s)
assert out.startswith(b"-ERR"), out[:80]
# Binary junk with line ends: an -ERR per line, the connection kept until QUIT.
s = greeted()
junk = bytes(b for b in os.urandom(4096) if b not in b"\r\n")
s.sendall(b"\n".join(junk[i:i + 200] for i in range(0, len(junk), 200)) + b"\r\nQUIT\r\n")
out = read_all(s)
assert out.endswith(b"+OK\r\n") and out.count(b"-ERR unknown POP command!") >= 5, out[-200:]
PY
expect_threads_back "$idle_threads"
finish
