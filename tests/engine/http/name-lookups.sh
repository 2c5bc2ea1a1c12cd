#!/usr/bin/env bash
# Name look-ups hold no more than the request that needs them, with a DNS server that reads every
# query and never answers (each look-up of an unknown name waits 10 s). Two LAN computers, two
# addresses of a network namespace joined by a veth pair, reach the engine; the first serves a page.
# The proxy's own hosts answer without any query reaching the server; a literal address is served
# at once by an engine just started; while one computer waits for five names that never resolve,
# the other's requests for a name in /etc/hosts and for a literal address are served at once.
# "At once" is a 5 s bound against the 10 s of a look-up: a behaviour, not a speed.
# Runs through own-network.sh (it changes /etc/resolv.conf and /etc/hosts in that mount namespace).
set -uo pipefail
bin="$BUILD_BIN"
source "$(dirname "$0")/proxy-peers.sh"

need_netns
# own-network.sh's tmpfs on /run/netns says the name files here are the test's own.
findmnt -n -o SOURCE /run/netns | grep -qx netns-of-test || {
    echo "SKIP: runs only through tests/own-network.sh, which gives it name files of its own"
    exit 77
}

use_scratch
check_name="name look-ups" check_log="$work/root.log"
# The LAN computers: A at $lan_ip (its page on port 8080), B at $lan_ip2, the engine at $lan_host_ip.
lan_netns || { fail "the LAN namespace"; finish; }
host_a=$lan_ip host_b=$lan_ip2

# The silent DNS server, and name files that send every unknown name to it.
dns_log="$work/dns.log"
: >"$dns_log"
python3 "$peers_dir/silent-dns.py" "$dns_log" >"$work/dns.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$work/dns.out" && break; sleep 0.05; done
grep -q listening "$work/dns.out" || { fail "the silent DNS server: $(cat "$work/dns.out")"; finish; }
printf 'nameserver 127.0.0.1\noptions timeout:10 attempts:1\n' >"$work/resolv.conf"
printf '127.0.0.1\tlocalhost\n%s\tpage.test\n' "$host_a" >"$work/hosts"
mount --bind "$work/resolv.conf" /etc/resolv.conf && mount --bind "$work/hosts" /etc/hosts || {
    fail "the name files"
    finish
}

mkdir -p "$work/www"
echo "the page of A" >"$work/www/index.html"
in_netns python3 -m http.server 8080 --bind "$host_a" --directory "$work/www" \
    >"$work/origin.log" 2>&1 &
pids+=($!)

# ask FROM URL [curl args...]: "<status>" of URL through the proxy from the address FROM, "timeout"
# when it took over 5 s.
ask() {
    local from=$1 url=$2 got
    shift 2
    got=$(in_netns curl -sS -o /dev/null -w '%{http_code}' --max-time 5 --interface "$from" \
        -x "http://$lan_host_ip:$engine_port" "$@" "$url" 2>>"$work/curl.err")
    [ "$got" = 000 ] && got=timeout
    echo "$got"
}
expect() {  # expect WHAT GOT WANTED
    [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

for _ in $(seq 100); do
    curl -s -o /dev/null --max-time 1 "http://$host_a:8080/" && break
    sleep 0.05
done

# Just started (its look-up of this computer's own name perhaps unanswered): a literal address is
# served at once, and so are the proxy's own pages.
start_engine "$work/root" "" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }
expect "fresh engine, literal address" "$(ask "$host_b" "http://$host_a:8080/")" 200
while read -r host path status; do
    expect "own page $host$path" "$(ask "$host_a" "http://$host$path")" "$status"
done <<EOF
proxy.brackenfold.invalid /login 200
PROXY.Brackenfold.Invalid /login 200
audit.brackenfold.invalid /missing 404
log.brackenfold.invalid /missing 404
EOF

# A waits for five names that never resolve; meanwhile B is served by name and by address.
waiting=()
for n in 1 2 3 4 5; do
    in_netns curl -s -o /dev/null -w '%{http_code}' --max-time 30 --interface "$host_a" \
        -x "http://$lan_host_ip:$engine_port" "http://nowhere$n.test/" >"$work/nowhere$n" &
    waiting+=($!)
done
deadline=$((SECONDS + 5))
until [ "$(grep -c '^nowhere' "$dns_log")" -ge 4 ] || [ $SECONDS -ge $deadline ]; do sleep 0.05; done
expect "B by a name in /etc/hosts while A waits" "$(ask "$host_b" "http://page.test:8080/")" 200
expect "B by address while A waits" "$(ask "$host_b" "http://$host_a:8080/")" 200
expect "A's own page while A waits" "$(ask "$host_a" "http://proxy.brackenfold.invalid/login")" 200
# A's requests end with the look-up's failure.
for p in "${waiting[@]}"; do wait "$p"; done
for n in 1 2 3 4 5; do
    expect "nowhere$n.test" "$(cat "$work/nowhere$n")" 503
done
expect "queries for the own hosts" "$(grep -ic brackenfold "$dns_log")" 0
expect "queries for page.test" "$(grep -c '^page' "$dns_log")" 0
kill -0 "$engine_pid" 2>/dev/null || fail "the engine died"
[ "$failures" -eq 0 ] || cat "$work/curl.err" >&2
finish
