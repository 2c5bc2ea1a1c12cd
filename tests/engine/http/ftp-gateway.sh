#!/usr/bin/env bash
# The HTTP proxy's ftp:// gateway end to end, with curl -x and wget (ftp_proxy) as browsers:
# - vsftpd (anonymous): listings name the files, folders and sizes lftp's cls -l shows; names with
#   blanks, '<', '#', '%' and UTF-8 come back byte for byte by the listing's own links; a large
#   file's sha256 matches, and again from the cache, vsftpd logging one download; a folder named
#   without its '/' is sent on to the name with it;
# - pyftpdlib: a user and password in the URL, escaped characters in them; a wrong password fails;
# - a scripted server: replies of many lines, DOS listings, a 227 naming another address, a server
#   dying in the middle of a file (nothing cached: the next request fetches again), a 64 KiB LIST
#   line, a login landing in a home folder (the redirect below it);
# - malformed URLs (CR LF, NUL, bad ports) get 400 and reach no server;
# - from a LAN computer (a namespace of its own): a server that never greets, and one that stops
#   answering after USER, give 504 at the HTTP service's idle time and their control connections
#   close; a listing's page never repeats the URL's password, and its links still log in.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$BUILD_BIN"
source "$here/proxy-peers.sh"
source "$here/../ftp/vsftpd.sh"
if [ "$(id -u)" != 0 ] || ! command -v vsftpd >/dev/null || ! command -v lftp >/dev/null ||
    ! /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null; then
    echo "SKIP: needs root, vsftpd, lftp and python3-pyftpdlib"
    exit 77
fi
use_scratch
check_name="ftp:// gateway" check_log="$work/root.log"
big_mib=${FTP_GATEWAY_MIB:-64}

# --- the servers
vs_port=$(free_port)
vsftpd_conf "$vs_port" xferlog_enable=YES "vsftpd_log_file=$work/vsftpd.log" >"$work/vsftpd.conf"
names=("with blank.txt" "angle<b>.txt" "hash#.txt" "per%41cent.txt" "été ünï.txt")
mkdir -p "$work/ftp/pub/sub dir" "$work/ftp/pub/names"
echo hello >"$work/ftp/pub/a.txt"
head -c $((big_mib << 20)) /dev/urandom >"$work/ftp/pub/big.bin"
# Past the cache's cap: nothing reads it on its way, so it goes through the kernel relay.
head -c $(((big_mib * 2 + 8) << 20)) /dev/urandom >"$work/ftp/pub/huge.bin"
for n in "${names[@]}"; do printf 'content of %s\n' "$n" >"$work/ftp/pub/names/$n"; done
vsftpd "$work/vsftpd.conf" &
pids+=($!)

py_port=$(free_port)
mkdir -p "$work/py/home"
echo "user file" >"$work/py/home/u.txt"
/usr/bin/python3 - "$py_port" "$work/py/home" >"$work/pyftpd.log" 2>&1 <<'PY' &
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
auth = DummyAuthorizer()
auth.add_user("me@home", "p:w/d", sys.argv[2], perm="elr")
FTPHandler.authorizer = auth
FTPServer(("127.0.0.1", int(sys.argv[1])), FTPHandler).serve_forever()
PY
pids+=($!)

sc_port=$(free_port)
/usr/bin/python3 "$here/ftp-gateway-server.py" "$sc_port" "$work/scripted.log" &
pids+=($!)

base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
mkdir -p "$work/root"
# A cache large enough for the big file and too small for the huge one, its copies served without
# asking again.
QUOBREL_ROOT="$work/root" "$bin/bfreg" set "$base\\HttpCache" DiskSize $((big_mib * 2 * 1048576 / 1024000))
QUOBREL_ROOT="$work/root" "$bin/bfreg" set "$base\\HttpCache" Compare 1
for port in "$vs_port" "$py_port" "$sc_port"; do
    wait_listening "$port" 10 || { fail "an FTP server did not listen on $port"; finish; }
done
start_engine "$work/root" || { fail "the engine's HTTP proxy did not listen"; finish; }
proxy="127.0.0.1:$engine_port"
vs="ftp://127.0.0.2:$vs_port"

# get URL OUT: the answer's body to OUT, its header to OUT.h; the status is printed.
get() { curl -s -m 60 -x "$proxy" -D "$2.h" -o "$2" -w '%{http_code}' "$1"; }

# rows PAGE: "d name" or "f name size" for each listing row, names and sizes as the page shows
# them, the hrefs decoded, the parent's row left out.
rows() {
    /usr/bin/python3 - "$1" <<'PY'
import html, re, sys, urllib.parse
page = open(sys.argv[1], encoding="utf-8", errors="surrogateescape").read()
for href, name, rest in re.findall(r'<A HREF="([^"]*)">(?:<IMG[^>]*> )?<B>(.*?)</B></A>([^\n]*)', page):
    if href == "../":
        continue
    name = html.unescape(name)
    if urllib.parse.unquote(href.rstrip("/"), errors="surrogateescape") != name:
        print("BAD-HREF", href, name)
    if href.endswith("/"):
        print("d", name)
    else:
        print("f", name, rest.split()[0].replace(",", ""))
PY
}

# lftp_rows FOLDER: the same rows as lftp's cls -l shows them.
lftp_rows() {
    timeout 30 lftp -c "set ftp:ssl-allow no; set net:max-retries 1; set net:timeout 10; \
        open $vs; cls -l $1" | /usr/bin/python3 -c '
import re, sys
for line in sys.stdin:
    m = re.match(r"(\S+).*?\s(\d+)\s+[A-Z][a-z][a-z]\s+\d+\s+[\d:]+\s(.*)$", line.rstrip("\n"))
    if not m: continue
    mode, size, name = m.groups()
    name = name.rstrip("/").rsplit("/", 1)[-1]
    print("d " + name if mode.startswith("d") else "f %s %s" % (name, size))'
}

# raw_status URL: the status of a GET of URL sent as it stands, for URLs curl would not send.
raw_status() {
    /usr/bin/python3 - "$engine_port" "$1" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20)
s.sendall(b"GET " + sys.argv[2].encode("latin-1") + b" HTTP/1.0\r\n\r\n")
print(s.recv(4096).split(b" ")[1].decode())
PY
}

# --- vsftpd: listings as lftp sees them, through curl and wget
for folder in pub/ pub/names/; do
    status=$(get "$vs/$folder" "$work/list")
    [ "$status" = 200 ] || fail "listing of $folder: status $status"
    if [ "$(rows "$work/list" | sort)" != "$(lftp_rows "$folder" | sort)" ]; then
        fail "listing of $folder differs from lftp's: $(diff <(rows "$work/list" | sort) <(lftp_rows "$folder" | sort))"
    fi
done
ftp_proxy="http://$proxy" timeout 60 wget -q -O "$work/wget-list" "$vs/pub/" ||
    fail "wget through ftp_proxy could not list pub/"
[ "$(rows "$work/wget-list" | sort)" = "$(lftp_rows pub/ | sort)" ] || fail "wget's listing differs from lftp's"
grep -q '(vsFTPd' "$work/list" || fail "the listing shows no welcome line"
# Every row's icon is one of the engine's own GIFs, served through the proxy.
get "$vs/pub/" "$work/icons-list" >/dev/null
icons=$(grep -o 'SRC="[^"]*"' "$work/icons-list" | cut -d'"' -f2 | sort -u)
case $icons in *parent.gif*directory.gif* | *directory.gif*parent.gif*) ;; *) fail "listing icons: $icons" ;; esac
for icon in $icons; do
    [ "$(get "$icon" "$work/icon")" = 200 ] && [ "$(head -c 6 "$work/icon")" = GIF89a ] || fail "icon $icon not served"
done

# --- names by the listing's own links
get "$vs/pub/names/" "$work/names" >/dev/null
while read -r href; do
    status=$(get "$vs/pub/names/$href" "$work/one")
    name=$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1]))' "$href")
    if [ "$status" != 200 ] || ! cmp -s "$work/one" "$work/ftp/pub/names/$name"; then
        fail "the file $name by its link $href: status $status, $(head -c 200 "$work/one")"
    fi
done < <(grep -o '<A HREF="[^"]*"' "$work/names" | sed 's/<A HREF="//; s/"$//' | grep -v '^\.\./$')
[ "$(grep -c '<A HREF=' "$work/names")" = $((${#names[@]} + 1)) ] || fail "not every name was listed"

# --- a large file, then again from the cache
want=$(sha256sum <"$work/ftp/pub/big.bin")
for round in 1 2; do
    status=$(get "$vs/pub/big.bin" "$work/big")
    got=$(sha256sum <"$work/big")
    [ "$status" = 200 ] && [ "$got" = "$want" ] || fail "big file, round $round: status $status, sha256 differs"
done
grep -q "^Content-type: application/octet-stream" "$work/big.h" || fail "the copy's type: $(cat "$work/big.h")"
find "$work/root" -path "*/FTP/127.0.0.2%3a$vs_port/pub/big.bin" -size $((big_mib << 10))k | grep >/dev/null . ||
    fail "the cache keeps no FTP/127.0.0.2:$vs_port/pub/big.bin"
ftp_proxy="http://$proxy" timeout 120 wget -q -O "$work/wget-big" "$vs/pub/big.bin" || fail "wget of the big file"
[ "$(sha256sum <"$work/wget-big")" = "$want" ] || fail "wget's big file differs"
sleep 0.5
downloads=$(grep -c 'OK DOWNLOAD.*big.bin' "$work/vsftpd.log")
[ "$downloads" = 1 ] || fail "vsftpd logged $downloads downloads of the big file, not one"
# The huge file to a slow reader: the engine holds no more of it than a few pieces meanwhile.
rss_before=$(proc_field "$engine_pid" VmRSS)
curl -s -m 120 --limit-rate 40M -x "$proxy" -o "$work/huge" "$vs/pub/huge.bin" &
reader=$!
rss_top=$rss_before
while kill -0 "$reader" 2>/dev/null; do
    rss=$(proc_field "$engine_pid" VmRSS)
    [ "$rss" -gt "$rss_top" ] && rss_top=$rss
    sleep 0.2
done
wait "$reader" || fail "the huge file's download failed"
cmp -s "$work/huge" "$work/ftp/pub/huge.bin" || fail "the huge file differs"
[ $((rss_top - rss_before)) -lt 32768 ] || fail "the engine grew by $((rss_top - rss_before)) KiB for a slow reader"
status=$(get "$vs/pub/a.txt" "$work/a")
[ "$status" = 200 ] && [ "$(cat "$work/a")" = hello ] || fail "a.txt: status $status"
grep -q '^Content-type: text/plain' "$work/a.h" && grep -q '^Last-modified: ' "$work/a.h" &&
    grep -q '^Content-length: 6' "$work/a.h" || fail "a.txt's header: $(cat "$work/a.h")"

# --- a folder named without its '/'
status=$(get "$vs/pub/sub%20dir" "$work/redirect")
[ "$status" = 302 ] && grep -q "^Location: $vs/pub/sub%20dir/" "$work/redirect.h" ||
    fail "a folder without '/': status $status, $(cat "$work/redirect.h")"
status=$(get "$vs/pub/missing.txt" "$work/missing")
[ "$status" = 500 ] || fail "a missing file: status $status"

# --- pyftpdlib: a user and password with escaped characters
py="ftp://me%40home:p%3Aw%2Fd@127.0.0.1:$py_port"
status=$(get "$py/u.txt" "$work/u")
[ "$status" = 200 ] && [ "$(cat "$work/u")" = "user file" ] || fail "pyftpdlib user file: status $status"
status=$(get "$py/" "$work/pylist")
[ "$status" = 200 ] && rows "$work/pylist" | grep >/dev/null '^f u.txt 10$' || fail "pyftpdlib listing: status $status"
status=$(get "ftp://me%40home:wrong@127.0.0.1:$py_port/u.txt" "$work/wrong")
[ "$status" = 503 ] || fail "a wrong password: status $status"

# --- the scripted server
sc="127.0.0.1:$sc_port"
status=$(get "ftp://multi@$sc/" "$work/multi")
[ "$status" = 200 ] && grep -q 'Welcome &lt;b&gt;&amp;' "$work/multi" && grep -q 'no code on this line' "$work/multi" &&
    rows "$work/multi" | grep >/dev/null '^f f.txt 5$' || fail "replies of many lines: status $status"
status=$(get "ftp://dos@$sc/" "$work/dos")
[ "$status" = 200 ] && rows "$work/dos" | grep >/dev/null '^d Program Files$' && rows "$work/dos" | grep >/dev/null '^f old.txt 1234$' ||
    fail "DOS listing: status $status, $(rows "$work/dos")"
grep -q '1,234' "$work/dos" || fail "sizes are not grouped by threes"
status=$(get "ftp://other@$sc/f.txt" "$work/other")
[ "$status" = 200 ] && [ "$(cat "$work/other")" = 12345 ] || fail "a 227 naming another address: status $status"
status=$(get "ftp://long@$sc/" "$work/long")
[ "$status" = 200 ] && rows "$work/long" | grep >/dev/null '^f short.txt 7$' &&
    [ "$(rows "$work/long" | awk 'length($2) == 65536' | wc -l)" = 1 ] || fail "a 64 KiB LIST line: status $status"
status=$(get "ftp://home@$sc/x/" "$work/home")
[ "$status" = 302 ] && grep -q "^Location: ftp://home@$sc/home/home/x/" "$work/home.h" ||
    fail "a login into a home folder: status $status, $(cat "$work/home.h")"
for round in 1 2; do
    get "ftp://die@$sc/d.bin" "$work/die" >/dev/null
    [ "$(stat -c %s "$work/die")" -lt 1000000 ] || fail "a file cut short passed whole"
done
retrs=$(grep -c '^die RETR' "$work/scripted.log")
[ "$retrs" = 2 ] || fail "a file cut short was served from the cache (RETR $retrs times)"

# --- malformed URLs
for url in "ftp://$sc/a%0D%0ADELE%20b" "ftp://$sc/a%00b" "ftp://u%0Ax@$sc/" "ftp://127.0.0.1:0/" \
    "ftp://127.0.0.1:70000/" "ftp://127.0.0.1:21x/"; do
    status=$(raw_status "$url")
    [ "$status" = 400 ] || fail "$url: status $status"
done
grep -q 'DELE' "$work/scripted.log" && fail "an injected command reached the server"

# --- from a LAN computer, to servers on the machine's LAN card, through an engine idle-timing out at 4 s
lan_netns || { fail "no namespace for the LAN computer"; finish; }
silent_port=$(free_port)
/usr/bin/python3 "$here/ftp-gateway-server.py" "$silent_port" "$work/silent.log" 198.51.100.2 silent &
pids+=($!)
talk_port=$(free_port)
/usr/bin/python3 "$here/ftp-gateway-server.py" "$talk_port" "$work/lan.log" 198.51.100.2 &
pids+=($!)
for port in "$silent_port" "$talk_port"; do
    wait_listening "$port" 10 || { fail "an FTP server did not listen on $port"; finish; }
done
check_log="$work/lan-root.log"
for _ in 1 2 3; do
    mkdir -p "$work/lan-root"
    QUOBREL_ROOT="$work/lan-root" "$bin/bfreg" set "$base\\HTTP\\Setup" HttpTimeout 4000
    start_engine_on "$work/lan-root" "" "$(free_port)" "$(free_port)" && break
    rm -rf "$work/lan-root"
done
kill -0 "$engine_pid" 2>/dev/null || { fail "the LAN engine's HTTP proxy did not listen"; finish; }
lan_get() { in_netns curl -s -m 60 -x "$lan_host_ip:$engine_port" -D "$2.h" -o "$2" -w '%{http_code}' "$1"; }
lan="198.51.100.2:$talk_port"
for case in "never greets|ftp://198.51.100.2:$silent_port/|$work/silent.log|^- closed" \
    "stops after USER|ftp://mute@$lan/|$work/lan.log|^mute closed"; do
    IFS='|' read -r what url log closed <<<"$case"
    status=$(lan_get "$url" "$work/silent-answer")
    [ "$status" = 504 ] || fail "a server that $what: status $status, not 504"
    for _ in $(seq 100); do grep -q "$closed" "$log" && break; sleep 0.1; done
    grep -q "$closed" "$log" || fail "a server that $what: the engine kept its control connection"
done
status=$(lan_get "ftp://u:s3cr3t@$lan/" "$work/lan-list")
[ "$status" = 200 ] && rows "$work/lan-list" | grep >/dev/null '^f f.txt 5$' || fail "LAN listing with a password: status $status"
grep -q s3cr3t "$work/lan-list" && fail "the listing repeats the password: $(grep -o '<BASE[^>]*>' "$work/lan-list")"
# The link as a browser resolves it: against the BASE when there is one, else the page's own URL.
link=$(/usr/bin/python3 - "$work/lan-list" "ftp://u:s3cr3t@$lan/" <<'PY'
import re, sys, urllib.parse
page = open(sys.argv[1]).read()
base = re.search(r'<BASE HREF="([^"]*)"', page)
href = re.search(r'<A HREF="(f\.txt)"', page).group(1)
print(urllib.parse.urljoin(base.group(1) if base else sys.argv[2], href))
PY
)
status=$(lan_get "$link" "$work/lan-file")
[ "$status" = 200 ] && [ "$(cat "$work/lan-file")" = 12345 ] || fail "the listing's link $link: status $status"
lan_get "ftp://u@$lan/" "$work/lan-user" >/dev/null
grep -qF "<BASE HREF=\"ftp://u@$lan/\">" "$work/lan-user" || fail "a listing without a password lost its BASE"
finish
