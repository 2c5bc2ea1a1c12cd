#!/usr/bin/env bash
# How the engine reads an origin's answer framing, from a LAN computer (a network namespace joined by
# a veth pair) through the HTTP proxy to a python3 origin that sends what each path asks: chunked and
# compressed (gzip, deflate, bare deflate) pages are scanned decoded, so a listed word blocks them
# and a plain page arrives decoded; a coding the scanner cannot read is refused with 502; malformed
# chunk sizes give 502 before the header went and end the connection after, never relayed; a header
# cut off mid-line gives 502; a decompression bomb is refused in bounded memory. An HTTP/1.1 browser
# gets chunked and decoded pages in chunks: a whole one keeps its connection, one cut short or badly
# framed ends without the last chunk, so that curl sees the cut; an HTTP/1.0 one gets them ending
# with the close.
# Needs root for the namespace; exits 77 (skipped) without it.
set -uo pipefail
bin="$BUILD_BIN"
source "$(dirname "$0")/proxy-peers.sh"

need_netns
use_scratch
check_name="answer framing" check_log="$work/root.log"
lan_netns 1 || { fail "the LAN computer's namespace"; finish; }
ns=$netns engine_ip=$lan_host_ip

# The content rules: every host's page is scanned for the listed word.
data="$work/root/Brackenfold/Data"
mkdir -p "$data"
python3 - "$data" <<'EOF'
import struct, sys
data = sys.argv[1]
def text(t): b = t.encode(); return bytes([len(b)]) + b
def i(v): return struct.pack('<i', v)
def rule(site, diversions, active, words):
    return (i(1) + i(0) + i(4) + text(site) + text('') + b''.join(map(i, diversions)) + i(0) + i(0) +
            b''.join(map(i, active)) + b''.join(map(i, words)) + i(0) + i(0))
with open(data + '/Brackenfold.FilterSites', 'wb') as f:
    f.write(i(1) + rule('', [2] * 6, [2] * 3, [2] * 5) + i(0))
with open(data + '/SexWordList.txt', 'w') as f:
    f.write('; listed words\nsex\n')
EOF

# The origin: the path names the answer. /TYPE/CODING/PAGE with CODING plain, chunked, gzip,
# deflate, rawdeflate, gzipchunked or br and PAGE word or plain; /badsize/SIZE and /latebad/SIZE a
# chunked page whose first (or second) chunk size line is SIZE; /cut a header cut off mid-line;
# /bomb a gzip page that decodes to 64 MiB; /chunkedbin/plain the chunked page as a type no rule
# scans; /trunc/TYPE (text or bin) the chunked page closed before its last chunk.
origin_port=$(free_port)
cat >"$work/origin.py" <<'EOF'
import socket, sys, threading, zlib, gzip
pages = {
    "word": b"<html><head><title>sex, and films</title></head><body>words</body></html>",
    # Large and varied enough that its coded forms come in many reads.
    "plain": b"<html><head><title>fine</title></head><body>" +
             b"".join(b"line %d " % (i * 7919 % 100003) for i in range(40000)) + b"</body></html>",
}
open(sys.argv[3], "wb").write(pages["plain"])
def chunked(body, step=100):
    out = b"".join(b"%x\r\n%s\r\n" % (len(body[at:at + step]), body[at:at + step]) for at in range(0, len(body), step))
    return out + b"0\r\n\r\n"
def deflate(body, wbits):
    c = zlib.compressobj(9, zlib.DEFLATED, wbits)
    return c.compress(body) + c.flush()
def answer(path):
    parts = path.strip("/").split("/")
    head = b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
    if parts[0] == "cut":
        return b"HTTP/1.1 200 OK\r\nContent-Type: text/ht"
    if parts[0] in ("badsize", "latebad"):
        size = bytes.fromhex(parts[1]) if parts[1] != "none" else b""
        # A first chunk larger than one read of the engine: its header has gone before the bad size.
        first = b"30000\r\n" + b"h" * 0x30000 + b"\r\n" if parts[0] == "latebad" else b""
        kind = b"application/octet-stream" if parts[0] == "latebad" else b"text/html"
        return (b"HTTP/1.1 200 OK\r\nContent-Type: " + kind + b"\r\nTransfer-Encoding: chunked\r\n\r\n" +
                first + size + b"\r\n" + b"x" * 64 + b"\r\n0\r\n\r\n")
    if parts[0] == "trunc":
        kind = b"text/html" if parts[1] == "text" else b"application/octet-stream"
        return (b"HTTP/1.1 200 OK\r\nContent-Type: " + kind + b"\r\nTransfer-Encoding: chunked\r\n\r\n" +
                chunked(pages["plain"])[:-5])
    if parts[0] == "chunkedbin":
        return (b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n" +
                chunked(pages["plain"]))
    if parts[0] == "bomb":
        return head + b"Content-Encoding: gzip\r\n\r\n" + gzip.compress(b"\0" * (64 << 20))
    coding, body = parts[0], pages[parts[1]]
    if coding == "plain":
        return head + b"Content-Length: %d\r\n\r\n" % len(body) + body
    if coding == "chunked":
        return head + b"Transfer-Encoding: chunked\r\n\r\n" + chunked(body)
    if coding == "gzipchunked":
        return head + b"Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(gzip.compress(body))
    coded = {"gzip": lambda b: gzip.compress(b), "deflate": lambda b: deflate(b, 15),
             "rawdeflate": lambda b: deflate(b, -15), "br": lambda b: b"\x0b\x02\x80" + b}[coding](body)
    name = b"deflate" if coding == "rawdeflate" else coding.encode()
    return head + b"Content-Encoding: " + name + b"\r\nContent-Length: %d\r\n\r\n" % len(coded) + coded
def serve(conn):
    with conn:
        request = b""
        while b"\r\n\r\n" not in request:
            more = conn.recv(65536)
            if not more:
                return
            request += more
        path = request.split(b" ")[1].decode()
        path = path[path.index("/", path.index("//") + 2):] if "//" in path else path
        try:
            conn.sendall(answer(path))
        except OSError:
            pass
listener = socket.create_server((sys.argv[1], int(sys.argv[2])))
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
EOF
python3 "$work/origin.py" "$engine_ip" "$origin_port" "$work/plain.html" &
pids+=("$!")
wait_listening "$origin_port" 10 "$!" || { fail "the origin did not listen"; finish; }

start_engine "$work/root" "" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }
origin="http://$engine_ip:$origin_port"

# fetch NAME PATH [CURL OPTIONS]: from the LAN computer; the body to $work/NAME.out, the header to
# $work/NAME.head, curl's exit code to $work/NAME.rc; prints the status.
fetch() {
    local name=$1 path=$2
    shift 2
    ip netns exec "$ns" curl -s "$@" --max-time 20 -x "http://$engine_ip:$engine_port" -o "$work/$name.out" \
        -D "$work/$name.head" -w '%{http_code}' "$origin$path"
    echo $? >"$work/$name.rc"
}
expect_status() {
    local got
    got=$(fetch "$1" "$2" "${@:4}")
    [ "$got" = "$3" ] || fail "$2: status $got, not $3: $(head -c 300 "$work/$1.out" 2>/dev/null)"
}

# Pages with the listed word, however framed or coded, are blocked; plain ones pass decoded.
while read -r name path; do
    expect_status "$name" "$path" 403
    grep -q "banned by your system administrator" "$work/$name.out" || fail "$path: not the banned page"
done <<EOF
plain-word /plain/word
chunked-word /chunked/word
gzip-word /gzip/word
deflate-word /deflate/word
rawdeflate-word /rawdeflate/word
gzipchunked-word /gzipchunked/word
EOF
while read -r name path; do
    expect_status "$name" "$path" 200
    cmp -s "$work/$name.out" "$work/plain.html" || fail "$path: the page arrived otherwise"
    grep -qi "^content-encoding" "$work/$name.head" && fail "$path: its coding went on: $(cat "$work/$name.head")"
    [ "$(cat "$work/$name.rc")" = 0 ] || fail "$path: curl ended with $(cat "$work/$name.rc")"
done <<EOF
plain-plain /plain/plain
chunked-plain /chunked/plain
chunkedbin-plain /chunkedbin/plain
gzip-plain /gzip/plain
deflate-plain /deflate/plain
gzipchunked-plain /gzipchunked/plain
EOF

# Whole chunked or decoded pages, scanned or not, keep the browser's connection for the next.
for path in /chunked/plain /chunkedbin/plain /gzip/plain /gzipchunked/plain; do
    ip netns exec "$ns" curl -sv --max-time 20 -x "http://$engine_ip:$engine_port" -o "$work/ka1.out" \
        "$origin$path" -o "$work/ka2.out" "$origin$path" 2>"$work/ka.err" || fail "$path twice: curl failed: $(tail -3 "$work/ka.err")"
    grep -qi "^< transfer-encoding: chunked" "$work/ka.err" || fail "$path: not chunked to an HTTP/1.1 browser"
    grep -q "Re-using existing connection" "$work/ka.err" || fail "$path: the connection was not kept: $(grep '^[<*]' "$work/ka.err" | head -30)"
    cmp -s "$work/ka1.out" "$work/plain.html" && cmp -s "$work/ka2.out" "$work/plain.html" || fail "$path twice: a page arrived otherwise"
done

# A chunked page cut before its last chunk, scanned or not: curl sees the cut.
for kind in text bin; do
    fetch "trunc$kind" "/trunc/$kind" >/dev/null
    [ "$(cat "$work/trunc$kind.rc")" = 18 ] || fail "a $kind page cut before its last chunk: curl ended with $(cat "$work/trunc$kind.rc"), not 18"
    cmp -s "$work/trunc$kind.out" "$work/plain.html" || fail "a $kind page cut before its last chunk: its data arrived otherwise"
done

# An HTTP/1.0 browser gets chunked and decoded pages ending with the close.
for path in /chunked/plain /chunkedbin/plain /gzip/plain; do
    name="http10$(tr / - <<<"$path")"
    expect_status "$name" "$path" 200 -0
    grep -qi "^transfer-encoding" "$work/$name.head" && fail "$path: chunked to an HTTP/1.0 browser"
    grep -qi "^connection: close" "$work/$name.head" || fail "$path: HTTP/1.0 answer not closing: $(cat "$work/$name.head")"
    cmp -s "$work/$name.out" "$work/plain.html" || fail "$path over HTTP/1.0: the page arrived otherwise"
done

# A coding the scanner cannot read, a header cut short: 502.
expect_status br /br/plain 502
expect_status cut /cut 502

# Malformed chunk sizes (hex of the size line): 502 before the header went.
for size in 46464646464646464646464646464646464646464646 2d35 7a7a none 3578 30783130 2035; do
    expect_status "bad$size" "/badsize/$size" 502
    grep -aq "xxxx" "$work/bad$size.out" && fail "bad chunk size $size: the chunk went on"
done
# After the header went: the connection ends with the good data, nothing of the bad framing, and
# no last chunk: curl sees the cut.
status=$(fetch latebad /latebad/2d35)
[ "$(cat "$work/latebad.rc")" = 18 ] || fail "a bad second chunk size: curl ended with $(cat "$work/latebad.rc"), not 18"
[ "$status" = 200 ] && [ "$(tr -d h <"$work/latebad.out" | wc -c)" = 0 ] &&
    [ "$(stat -c %s "$work/latebad.out")" = $((0x30000)) ] ||
    fail "a bad second chunk size: status $status, the browser got $(stat -c %s "$work/latebad.out") bytes: $(tr -s h <"$work/latebad.out" | head -c 200)"

# A decompression bomb: refused (502, or cut once its first text went), in bounded memory.
before=$(proc_field "$engine_pid" VmHWM)
status=$(fetch bomb /bomb)
[ "$status" = 502 ] || [ "$(stat -c %s "$work/bomb.out")" -lt $((64 << 20)) ] || fail "the bomb passed whole: status $status"
after=$(proc_field "$engine_pid" VmHWM)
[ $((after - before)) -lt 65536 ] || fail "the bomb grew the engine from $before KiB to $after KiB"

kill -0 "$engine_pid" 2>/dev/null || fail "the engine died"
finish
