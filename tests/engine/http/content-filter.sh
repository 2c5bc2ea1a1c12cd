#!/usr/bin/env bash
# Text answers through the engine's page scanner with real peers: curl and wget through the engine
# to nginx and to a python3 origin that sends header and body in separate pieces. The rules of the
# host 127.0.0.1 strip every kind of content; those of "localhost" (the same server) strip nothing,
# so each page is also checked to pass as it is. A listed word blocks a page with a 403 before its
# header went; a page with a Content-Length keeps its length and a kept-alive connection goes on;
# gzip is scanned decoded; a 20 MiB page with an unclosed "<script" passes in bounded memory;
# cache hits are scanned the same.
set -uo pipefail
bin="$BUILD_BIN"
source "$(dirname "$0")/proxy-peers.sh"
use_scratch
check_name="content filter" check_log="$work/root.log"

start_nginx 1 || exit 1
www="$work/nginx/www"
mkdir -p "$www/t" "$www/cache" "$www/gz" "$www/big"
ad_page='<html><head><meta http-equiv="refresh" content="5"><title>fine</title></head>
<body background="b.gif" onload="go()"><a href="/ads/x.html">AD-LINK</a><p>keep me</p>
<script>window.open("http://pop.test/", "w")</script><applet code="A.class"></applet>
<img src="http://ads.test/banner.gif"><a href="/page.html">plain link</a></body></html>'
printf '%s' "$ad_page" >"$www/t/ads.html"
printf '%s' "$ad_page" >"$www/cache/ads.html"
printf '<html><head><title>sex, and films</title></head><body>words</body></html>' >"$www/t/word.html"
printf '<html><body>%s<script src="/ads/x.js">' "$(head -c 100 /dev/zero | tr '\0' 'p')" >"$www/big/unclosed.html"
head -c $((20 << 20)) /dev/zero | tr '\0' 'x' >>"$www/big/unclosed.html"
printf '%s' "$ad_page" | gzip -9 >"$www/gz/ads.html"
# The gzip copy is sent as a text answer with its coding.
sed -i 's|location /cache/ { expires 1h; }|location /cache/ { expires 1h; }\n        location /gz/ { add_header Content-Encoding gzip; }\n        location /big/unclosed.html { default_type text/html; add_header Cache-Control \"no-store\" always; }|' "$work/nginx/nginx.conf"
kill -HUP "$nginx_pid"
sleep 0.5
chmod -R go+rX "$work"

# The engine's data files, written before it starts: the ad database (header fragment "/ads/",
# the site ads.test with "/banner"), the content rules of the two host names, and a word list.
data="$work/root/Brackenfold/Data"
mkdir -p "$data"
python3 - "$data" <<'EOF'
import struct, sys
data = sys.argv[1]
def text(t): b = t.encode(); return bytes([len(b)]) + b
def i(v): return struct.pack('<i', v)
def ad_site(site, fragments):
    return i(1) + i(0) + i(1) + text(site) + text('') + i(0) + i(0) + i(len(fragments)) + b''.join(map(text, fragments))
with open(data + '/Brackenfold.AdSites', 'wb') as f:
    f.write(i(2) + ad_site('', ['/ads/']) + i(1) + i(1700000000) + ad_site('ads.test', ['/banner']))
# Schema 4: the six diversion switches, two further ones, three active-content ones, five word lists,
# automatic ban, further flag; every selection everyone.
def rule(site, diversions, active, words):
    return (i(1) + i(0) + i(4) + text(site) + text('') + b''.join(map(i, diversions)) + i(0) + i(0) +
            b''.join(map(i, active)) + b''.join(map(i, words)) + i(0) + i(0))
with open(data + '/Brackenfold.FilterSites', 'wb') as f:
    f.write(i(1) + rule('', [2] * 6, [2] * 3, [2] * 5) + i(2) +
            rule('127.0.0.1', [2, 0, 1, 1, 1, 1], [1, 1, 1], [2] * 5) +
            rule('localhost', [0] * 6, [0] * 3, [0] * 5))
with open(data + '/SexWordList.txt', 'w') as f:
    f.write('; listed words\nsex\n')
EOF

start_engine "$work/root" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }
proxy="http://127.0.0.1:$engine_port"
strip="http://127.0.0.1:$nginx_port"
keep="http://localhost:$nginx_port"

# fetch OUT URL [curl args...]: the body to OUT; prints the status.
fetch() {
    local out=$1 url=$2
    shift 2
    curl -s --max-time 20 -x "$proxy" -o "$out" -w '%{http_code}' "$@" "$url"
}

# Stripped: ads, refresh, background, onload, pop-up, applet; the page keeps its length in blanks.
status=$(fetch "$work/strip.html" "$strip/t/ads.html")
[ "$status" = 200 ] || fail "scanned page: status $status"
body=$(cat "$work/strip.html")
[ "$(stat -c %s "$work/strip.html")" = "${#ad_page}" ] || fail "scanned page changed its length: $(stat -c %s "$work/strip.html") of ${#ad_page}"
for gone in AD-LINK 'http-equiv' 'background=' 'onload=' 'window.open' 'code=' 'banner.gif'; do
    case $body in *"$gone"*) fail "scanned page still holds $gone" ;; esac
done
for kept in 'keep me' 'plain link' 'new Object()' '<applet ' '</html>'; do
    case $body in *"$kept"*) ;; *) fail "scanned page lost $kept: $body" ;; esac
done
# Switches off: the page as it is.
fetch "$work/keep.html" "$keep/t/ads.html" >/dev/null
cmp -s "$work/keep.html" "$www/t/ads.html" || fail "a page whose rules strip nothing was changed"

# A listed word: the browser gets the banned page, and only where the word list is on.
status=$(fetch "$work/word.html" "$strip/t/word.html")
[ "$status" = 403 ] || fail "a listed word: status $status"
grep -q "banned by your system administrator" "$work/word.html" || fail "a listed word: not the banned page"
status=$(fetch "$work/word2.html" "$keep/t/word.html")
[ "$status" = 200 ] && cmp -s "$work/word2.html" "$www/t/word.html" || fail "word lists off: status $status"
fetch "$work/after.html" "$strip/t/ads.html" >/dev/null
[ "$(stat -c %s "$work/after.html")" = "${#ad_page}" ] || fail "a page after a blocked one is not served"

# Keep-alive: a filtered page with a Content-Length completes at once, and a second URL on the same
# connection arrives whole.
# A first answer short of its length would hold curl to its time limit.
curl -s --max-time 10 -x "$proxy" -o "$work/ka1.html" "$strip/t/ads.html" -o "$work/ka2.html" "$keep/t/ads.html" \
    -w '%{num_connects}\n' >"$work/connects" || fail "two pages on one connection: curl failed ($?)"
[ "$(paste -sd+ "$work/connects" | bc)" = 1 ] || fail "the second page did not reuse the connection: $(cat "$work/connects")"
cmp -s "$work/ka1.html" "$work/strip.html" || fail "kept-alive: first page differs"
cmp -s "$work/ka2.html" "$www/t/ads.html" || fail "kept-alive: second page differs"

# wget sees the same scan.
http_proxy="$proxy" wget -q -T 10 -O "$work/wget.html" "$strip/t/ads.html" || fail "wget failed"
cmp -s "$work/wget.html" "$work/strip.html" || fail "wget got another page than curl"

# gzip is scanned decoded where the rules strip, and passes byte for byte where they strip nothing.
fetch "$work/gz.out" "$strip/gz/ads.html" >/dev/null
cmp -s "$work/gz.out" "$work/strip.html" || fail "a gzip body was not scanned decoded"
fetch "$work/gz2.out" "$keep/gz/ads.html" >/dev/null
cmp -s "$work/gz2.out" "$www/gz/ads.html" || fail "a gzip body whose rules strip nothing was changed"

# Cache hits are scanned the same.
fetch "$work/c1.html" "$strip/cache/ads.html" >/dev/null
fetch "$work/c2.html" "$strip/cache/ads.html" >/dev/null
[ "$(origin_requests /cache/ads.html)" = 1 ] || fail "the cacheable page was fetched $(origin_requests /cache/ads.html) times"
cmp -s "$work/c1.html" "$work/strip.html" && cmp -s "$work/c2.html" "$work/strip.html" ||
    fail "a cache hit was scanned otherwise"

# An unclosed "<script" on a 20 MiB page: the page passes as it is, in bounded memory.
before=$(proc_field "$engine_pid" VmHWM)
fetch "$work/big.html" "$strip/big/unclosed.html" >/dev/null
cmp -s "$work/big.html" "$www/big/unclosed.html" || fail "the unclosed script's page was changed"
after=$(proc_field "$engine_pid" VmHWM)
[ $((after - before)) -lt 16384 ] || fail "the unclosed script's page grew the engine from $before KiB to $after KiB"

# An origin that sends the header, then the body in pieces that cut the ad link.
origin_port=$(free_port)
python3 - "$origin_port" "$ad_page" <<'EOF' &
import socket, sys, time
listener = socket.create_server(("127.0.0.1", int(sys.argv[1])))
body = sys.argv[2].encode()
cut = body.index(b'/ads/x') + 3
while True:
    conn, _ = listener.accept()
    conn.recv(65536)
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n" % len(body))
    for piece in (body[:cut], body[cut:cut + 20], body[cut + 20:]):
        time.sleep(0.2)
        conn.sendall(piece)
    conn.close()
EOF
pids+=("$!")
wait_listening "$origin_port" 10 "$!"
fetch "$work/pieces.html" "http://127.0.0.1:$origin_port/t/ads.html" >/dev/null
cmp -s "$work/pieces.html" "$work/strip.html" || fail "a page in pieces was scanned otherwise: $(cat "$work/pieces.html")"

kill -0 "$engine_pid" 2>/dev/null || fail "the engine died"
finish
