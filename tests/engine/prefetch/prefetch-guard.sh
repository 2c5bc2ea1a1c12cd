#!/usr/bin/env bash
# The prefetcher works for a LAN computer as that computer: it goes nowhere the computer could not
# go itself. A namespace joined by a veth pair stands in for the computer and holds its web origin
# and FTP server. The computer's browser reads a page that links to a same-site page whose img,
# iframe and link tags name this machine's loopback (by address and as localhost), its link-local
# metadata address, the engine's configuration port on its LAN address and an ftp: URL; listeners
# here record every connect. None of them may get one, while the same page's own image is
# prefetched. An ftp:// listing the browser reads is not scanned: its entries would go to the FTP
# server's control port as HTTP.
# One worker with one request at a time: once the origin sees the last link, every link before it
# has had its answer.
set -uo pipefail
bin="$BUILD_BIN"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../http/proxy-peers.sh"

need_netns

use_scratch
check_name="prefetch guard" check_log="$work/root.log"
remove_lan() {
    ip addr del 169.254.169.254/32 dev lo 2>/dev/null
    end_scratch
}
trap remove_lan EXIT

lan_addresses || { echo "SKIP: no free 10.77.x.0/24 for the LAN computer"; exit 77; }
engine_ip=$lan_host_ip
# The metadata address answers on this machine, as a cloud's does.
ip addr add 169.254.169.254/32 dev lo 2>/dev/null ||
    ip -4 -o addr show dev lo | grep -qF " 169.254.169.254/" ||
    { echo "SKIP: 169.254.169.254 cannot be put on loopback here"; exit 77; }

base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
export QUOBREL_ROOT="$work/root"
"$bin/bfreg" set "$base\\HTTP Prefetch" OkayToPrefetchAfter 300
"$bin/bfreg" set "$base\\HTTP Prefetch" MaxThreads 1
"$bin/bfreg" set "$base\\HTTP Prefetch" MaxSocketsPerThread 1
unset QUOBREL_ROOT
start_engine "$work/root" "" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }

# This machine's services, by the names the page gives them.
recorded="$work/recorded"
touch "$recorded"
loop_port=$(free_port) name_port=$(free_port)
python3 "$here/recorder.py" "$recorded" "$work/recorder.ready" "loopback=127.0.0.1:$loop_port" \
    "localhost=127.0.0.1:$name_port" "metadata=169.254.169.254:80" &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/recorder.ready" ] && break; sleep 0.05; done
[ -e "$work/recorder.ready" ] || { fail "the recorder did not listen"; finish; }

# The LAN computer.
lan_netns || { fail "the LAN computer's namespace"; finish; }
origin_log="$work/origin.log"
touch "$origin_log"
in_netns python3 "$here/lan-origin.py" "$lan_ip" "$work/origin.ports" "$origin_log" \
    "http://127.0.0.1:$loop_port/loop.gif" "http://localhost:$name_port/name.html" \
    "http://169.254.169.254/latest/meta-data/" "http://$engine_ip:$config_port/config.gif" \
    "http://127.0.0.1:$config_port/config.html" "ftp://$lan_ip:21/file.gif" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/origin.ports" ] && break; sleep 0.05; done
read -r web_port ftp_port <"$work/origin.ports" || { fail "the LAN origin did not start"; finish; }
in_lan() { in_netns curl -s --max-time 20 -x "http://$engine_ip:$engine_port" "$@"; }

# wait_for TEXT: until the origin's log has the line, for a minute at most.
wait_for() {
    local deadline=$((SECONDS + 60))
    until grep -q "$1" "$origin_log"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# The page's own image comes last: when it is asked for, every link before it has been answered.
[ "$(in_lan -o /dev/null -w '%{http_code}' "http://$lan_ip:$web_port/index.html")" = 200 ] ||
    fail "the LAN page through the proxy"
wait_for "GET /allowed.gif" || fail "the page's own image was not prefetched: $(tr '\n' '|' <"$origin_log")"
[ ! -s "$recorded" ] || fail "the prefetcher reached this machine's services: $(sort "$recorded" | uniq -c | tr '\n' ' ')"
if grep -q "frame length" "$work/root.log"; then
    fail "the prefetcher reached the configuration port: $(grep "frame length" "$work/root.log" | head -2)"
fi

# An ftp:// listing, then a page whose link is prefetched once the listing's work has ended.
listing=$(in_lan "ftp://$lan_ip:$ftp_port/")
[[ "$listing" == *f.html* ]] || fail "the ftp:// listing through the proxy: $(head -c 300 <<<"$listing")"
[ "$(in_lan -o /dev/null -w '%{http_code}' "http://$lan_ip:$web_port/index2.html")" = 200 ] ||
    fail "the second LAN page through the proxy"
wait_for "GET /after.html" || fail "the second page's link was not prefetched"
if grep -q "^ftp GET " "$origin_log"; then
    fail "the listing's entries went to the FTP server as HTTP: $(grep "^ftp GET " "$origin_log" | head -2)"
fi
if grep -q "GET http\|GET ftp" "$origin_log"; then
    fail "the origin got a proxy's request: $(grep 'GET [hf]t' "$origin_log")"
fi

kill -0 "$engine_pid" 2>/dev/null || fail "the engine died"
finish
