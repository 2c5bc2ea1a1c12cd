#!/usr/bin/env bash
# The Telnet proxy under the host, in front of a socat server that sends a banner and echoes:
# - the telnet client's option negotiation never reaches the host name; piped and under tmux it
#   gets through the prompt to the server, and socat does too;
# - backspace edits (BEL on an empty line), an empty line repeats the prompt, exit words in any
#   case end the session, "host:" alone means port 23;
# - a refused host prints "Connection failed..." and the prompt, and a good host can follow;
# - 1-byte pieces, a 1 MiB line and binary junk neither crash the engine nor keep a thread.
set -uo pipefail
source "$(dirname "$0")/../../script-helpers.sh"
use_scratch
check_name="Telnet proxy" check_log="$work/engine.log"

echo_port=$(free_port)
socat TCP-LISTEN:"$echo_port",bind=127.0.0.1,reuseaddr,fork SYSTEM:'echo banner; cat' &
pids+=($!)
wait_listening "$echo_port" 10 || { echo "FAIL: the echo server did not start" >&2; exit 1; }

port=$(free_port)
start_engine_with "$work/root" "$check_log" "" telnet "$port" || { echo "FAIL: services file" >&2; exit 1; }
wait_listening "$port" 20 "$engine_pid" || { fail "the Telnet proxy did not listen"; finish; }
log="$work/root/Brackenfold/Data/Logs/Telnet Proxy Server.log"

# dialogue STEP...: each step is "send<TAB>text" (Python escapes) or "expect<TAB>text" (waits for the
# text in what came since the last expect, while the proxy keeps sending within 5 s) or "eof" (the
# proxy ends the session).
dialogue() {
    python3 - "$port" "$@" <<'PY'
import sys
from script_client import connect, read_until
s = connect(int(sys.argv[1]), timeout=5)
seen = b""
for step in sys.argv[2:]:
    kind, _, text = step.partition("\t")
    data = text.encode().decode("unicode_escape").encode("latin-1")
    if kind == "send":
        s.sendall(data)
    elif kind == "expect":
        seen = read_until(s, data, seen)
        seen = seen[seen.index(data) + len(data):]
    elif kind == "eof":
        s.settimeout(5)
        while chunk := s.recv(65536):
            seen += chunk
PY
}
T=$'\t'
refused=$(free_port)
dialogue "expect${T}Brackenfold> bbs" "expect${T}Brackenfold>" \
    "send${T}\xff\xfd\x18\xff\xfb\x1f\xff\xfa\x18\x00xterm\xff\xf0\x08" "expect${T}\x07" \
    "send${T}ab\x08\x08\x08" "expect${T}ab\x08 \x08\x08 \x08\x07" \
    "send${T}\r\n" "expect${T}\r\nBrackenfold>" \
    "send${T}127.0.0.1:$refused\r\n" "expect${T}Connecting to 127.0.0.1:$refused...\r\nConnection failed...\r\nBrackenfold>" \
    "send${T}127.0.0.1:$echo_port\r\x00" "expect${T}Connected to 127.0.0.1\r\nbanner\n" \
    "send${T}hello\r\n" "expect${T}hello\r\n" || fail "negotiation, editing, a refused then a good host"
for word in EXIT Quit bye LOGOUT logoff Lo; do
    dialogue "expect${T}Brackenfold> bbs" "expect${T}Brackenfold>" "send${T}$word\r\n" "eof" ||
        fail "the exit word $word"
done
dialogue "send${T}127.0.0.1:\n" "expect${T}Connection failed...\r\nBrackenfold>" "send${T}exit\n" "eof" ||
    fail "a host with a colon alone"
grep -q "Server Connect.*	23	127.0.0.1$" "$log" || fail "\"host:\" did not go to port 23"

# The telnet client negotiates options only on its default port, 23: an engine and an echo server
# of their own in a network namespace, where that port is free (root only). Piped, then under tmux.
if own_netns; then
    in_netns socat TCP-LISTEN:7,bind=127.0.0.1,reuseaddr,fork SYSTEM:'echo banner; cat' &
    pids+=($!)
    if netns_engine "$work/ns" "$work/ns.log" telnet 23 &&
        engine_netns=$netns wait_listening 23 20 "$netns_engine_pid" && engine_netns=$netns wait_listening 7; then
        out=$( (sleep 1; printf '127.0.0.1:7\r\n'; sleep 1; echo piped-line; sleep 1) |
            in_netns timeout 10 telnet 127.0.0.1 2>&1)
        grep -q "^banner" <<<"$out" && grep -q "piped-line" <<<"$out" || fail "piped telnet: $out"
        session="telnet-proxy-$$"
        in_netns tmux -L "$session" new-session -d -x 160 -y 40 "telnet 127.0.0.1"
        sleep 1
        # A digit too many, taken back.
        tmux -L "$session" send-keys "127.0.0.1:79" BSpace Enter
        sleep 1
        tmux -L "$session" send-keys "under-tmux" Enter
        sleep 1
        screen=$(tmux -L "$session" capture-pane -p)
        tmux -L "$session" kill-server
        grep -q "Connected to 127.0.0.1" <<<"$screen" && grep -q "^banner" <<<"$screen" &&
            grep -q "under-tmux" <<<"$screen" || fail "telnet under tmux: $screen"
    else
        fail "nothing listens in the namespace"
    fi
else
    echo "note: not root, the telnet client on port 23 is left out"
fi
out=$( (sleep 0.5; printf '127.0.0.1:%s\n' "$echo_port"; sleep 0.5; echo via-socat; sleep 0.5) |
    timeout 10 socat - TCP:127.0.0.1:"$port")
grep -q "via-socat" <<<"$out" || fail "socat through the prompt: $out"

# --- Hostile clients.
idle_threads=$(engine_threads)
python3 - "$port" "$echo_port" <<'PY' || fail "hostile input"
import os, sys, time
from script_client import connect, read_until, send_bytewise
port, echo_port = int(sys.argv[1]), sys.argv[2]
def prompted():
    s = connect(port)
    time.sleep(0.1)
    return s
# One byte at a time through the prompt to the echo server.
s = prompted()
send_bytewise(s, ("127.0.0.1:%s\r\nbytewise\r\n" % echo_port).encode())
read_until(s, b"bytewise")
s.close()
# A 1 MiB line: the line stops growing (BEL), and exit still works.
s = prompted()
s.sendall(b"x" * (1 << 20))
out = read_until(s, b"\x07\x07\x07")
s.sendall(b"\r\nexit\r\n")
out = read_until(s, b"Connecting to " + b"x" * 1024 + b"...")
assert b"x" * 1025 not in out
s.close()
# Binary junk without line ends, then exit.
s = prompted()
s.sendall(bytes(b for b in os.urandom(65536) if b not in b"\r\n\xff"))
s.sendall(b"\r\nexit\r\n")
s.settimeout(10)
while s.recv(65536):
    pass
PY
expect_threads_back "$idle_threads"
finish
