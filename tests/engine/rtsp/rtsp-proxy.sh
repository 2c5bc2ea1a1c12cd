#!/usr/bin/env bash
# The RTSP proxy under the host, in front of a gst-rtsp-server test stream (videotestsrc):
# - a scripted player with absolute URLs gets OPTIONS, DESCRIBE, SETUP with TCP interleaving and
#   PLAY through, and '$' frames arrive on the control connection;
# - CSeq 7 to a refused port is answered 503 with CSeq 7, and so is a URL naming the proxy itself;
# - a URL without a port goes to 554 (root only: in a network namespace of its own);
# - 1-byte pieces, 1 MiB without a blank line and binary junk neither crash the engine nor keep a
#   thread.
set -uo pipefail
source "$(dirname "$0")/../../script-helpers.sh"
gst_python=/usr/bin/python3
if ! "$gst_python" -c "import gi; gi.require_version('GstRtspServer', '1.0')" 2>/dev/null; then
    echo "SKIP: needs python3-gi and gir1.2-gst-rtsp-server-1.0"
    exit 77
fi
use_scratch
check_name="RTSP proxy" check_log="$work/engine.log"

stream_port=$(free_port)
"$gst_python" - "$stream_port" <<'PY' &
import sys
import gi
gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer
Gst.init(None)
server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service(sys.argv[1])
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch("( videotestsrc is-live=true ! video/x-raw,width=64,height=48,framerate=10/1 "
                   "! rtpvrawpay name=pay0 pt=96 )")
factory.set_shared(True)
server.get_mount_points().add_factory("/test", factory)
server.attach(None)
GLib.MainLoop().run()
PY
pids+=($!)
wait_listening "$stream_port" 20 || { echo "FAIL: the RTSP test server did not start" >&2; exit 1; }

port=$(free_port)
start_engine_with "$work/root" "$check_log" "" rtsp "$port" || { echo "FAIL: services file" >&2; exit 1; }
wait_listening "$port" 20 "$engine_pid" || { fail "the RTSP proxy did not listen"; finish; }

# The player: requests with absolute URLs, one reply each, then interleaved frames.
python3 - "$port" "$stream_port" <<'PY' || fail "the player's session through the proxy"
import sys
from script_client import connect, read_exact, read_until
port, stream = int(sys.argv[1]), sys.argv[2]
url = "rtsp://127.0.0.1:%s/test" % stream
s = connect(port)
buf = b""
def reply():
    global buf
    head, _, buf = read_until(s, b"\r\n\r\n", buf).partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    buf += read_exact(s, length - len(buf))
    body, buf = buf[:length], buf[length:]
    return head.decode(), body
def request(cseq, method, target, extra=""):
    s.sendall(("%s %s RTSP/1.0\r\nCSeq: %d\r\n%s\r\n" % (method, target, cseq, extra)).encode())
    head, body = reply()
    assert head.startswith("RTSP/1.0 200"), head
    assert "CSeq: %d" % cseq in head, head
    return head, body
request(1, "OPTIONS", url)
_, sdp = request(2, "DESCRIBE", url, "Accept: application/sdp\r\n")
assert b"m=video" in sdp, sdp
control = [l for l in sdp.decode().split("\r\n") if l.startswith("a=control:") and "stream" in l][0]
track = control.split(":", 1)[1]
track = track if track.startswith("rtsp://") else url + "/" + track
head, _ = request(3, "SETUP", track, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n")
session = [l for l in head.split("\r\n") if l.startswith("Session:")][0].split(":", 1)[1].split(";")[0].strip()
head, _ = request(4, "PLAY", url, "Session: %s\r\n" % session)
for _ in range(20):
    buf += read_exact(s, 4 - len(buf))
    assert len(buf) >= 4, "the stream ended"
    assert buf[0:1] == b"$", buf[:40]
    size = 4 + int.from_bytes(buf[2:4], "big")
    buf += read_exact(s, size - len(buf))
    assert len(buf) >= size, "the stream ended"
    buf = buf[size:]
PY

# answer REQUEST: what the proxy answers to one request, up to its close, and a "|".
answer() {
    python3 -c 'import sys; from script_client import talk
sys.stdout.write(talk(int(sys.argv[1]), [sys.argv[2].encode()]).decode("latin-1") + "|")' "$port" "$1"
}
refused=$(free_port)
out=$(answer "DESCRIBE rtsp://127.0.0.1:$refused/x RTSP/1.0"$'\r\nCSeq: 7\r\n\r\n')
[ "$out" = $'RTSP/1.0 503 Service Unavailable\r\nCSeq: 7\r\n\r\n|' ] || fail "a refused server: $(printf %q "$out")"
out=$(answer "OPTIONS rtsp://127.0.0.1:$port/x RTSP/1.0"$'\r\nCSeq: 3\r\n\r\n')
[ "$out" = $'RTSP/1.0 503 Service Unavailable\r\nCSeq: 3\r\n\r\n|' ] || fail "the proxy itself: $(printf %q "$out")"

# Port 554 of this machine may be another engine's: an engine and a listener on 554 of their own
# in a network namespace (root only).
if own_netns; then
    in_netns timeout 20 socat -u TCP-LISTEN:554,bind=127.0.0.1,reuseaddr OPEN:"$work/at554",creat &
    pids+=($!)
    if netns_engine "$work/ns" "$work/ns.log" rtsp 8554 &&
        engine_netns=$netns wait_listening 8554 20 "$netns_engine_pid" &&
        engine_netns=$netns wait_listening 554; then
        printf 'OPTIONS rtsp://127.0.0.1/x RTSP/1.0\r\nCSeq: 1\r\n\r\n' |
            in_netns timeout 3 socat - TCP:127.0.0.1:8554 >/dev/null
        grep -q "^OPTIONS rtsp://127.0.0.1/x RTSP/1.0" "$work/at554" || fail "a port-less URL did not go to 554"
    else
        fail "nothing listens in the namespace"
    fi
fi

# --- Hostile clients.
idle_threads=$(engine_threads)
python3 - "$port" "$stream_port" <<'PY' || fail "hostile input"
import os, sys
from script_client import connect, read_all, read_until, send_bytewise
port, stream = int(sys.argv[1]), sys.argv[2]
s = connect(port)
send_bytewise(s, ("OPTIONS rtsp://127.0.0.1:%s/test RTSP/1.0\r\nCSeq: 9\r\n\r\n" % stream).encode())
out = read_until(s, b"\r\n\r\n")
assert out.startswith(b"RTSP/1.0 200") and b"CSeq: 9" in out, out
s.close()
s = connect(port)
try:
    s.sendall(b"x" * (1 << 20))
except OSError:
    pass
read_all(s)
s = connect(port)
s.sendall(os.urandom(65536) + b"\r\n\r\n")
out = read_all(s)
assert out == b"" or out.startswith(b"RTSP/1.0 503"), out[:100]
PY
expect_threads_back "$idle_threads"
finish
