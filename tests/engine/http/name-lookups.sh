#!/usr/bin/env bash
# Name look-ups hold no more than the request that needs them, with a DNS server that reads every
# query and never answers (each look-up of an unknown name waits 10 s). Two LAN computers in
# network namespaces of their own reach the engine over veth pairs; the first also serves a page.
# The proxy's own hosts answer without any query reaching the server; a literal address is served
# at once by an engine just started; while one computer waits for five names that never resolve,
# the other's requests for a name in /etc/hosts and for a literal address are served at once.
# "At once" is a 5 s bound (6 s for the engine's start) against the 10 s of a look-up: a behaviour,
# not a speed.
# Runs through own-network.sh (it changes /etc/resolv.conf and /etc/hosts in that mount namespace).
set -uo pipefail
bin="$BUILD_BIN"
source "$(dirname "$0")/proxy-peers.sh"

if [ "$(id -u)" -ne 0 ] || ! ip netns list >/dev/null 2>&1; then
    echo "SKIP: needs root and network namespaces (ip netns) to stand in for LAN computers"
    exit 77
fi
# own-network.sh's tmpfs on /run/netns says the name files here are the test's own.
findmnt -n -o SOURCE /run/netns | grep -qx netns-of-test || {
    echo "SKIP: runs only through tests/own-network.sh, which gives it name files of its own"
    exit 77
}

use_scratch
check_name="name look-ups" check_log="$work/root.log"
lan_a="qbnla$$" lan_b="qbnlb$$"
remove_lan() {
    ip netns del "$lan_a" 2>/dev/null
    ip netns del "$lan_b" 2>/dev/null
    end_scratch
}
trap remove_lan EXIT

# The engine at 10.0.2.1 and .5, computer A at .2 (its page on port 8080), computer B at .6.
engine_a=10.0.2.1 engine_b=10.0.2.5 host_a=10.0.2.2 host_b=10.0.2.6
add_lan() {  # add_lan NS ENGINE-IP HOST-IP
    ip netns add "$1" && ip link add "$1h" type veth peer name "$1n" netns "$1" &&
        ip addr add "$2/30" dev "$1h" && ip link set "$1h" up &&
        ip -n "$1" addr add "$3/30" dev "$1n" && ip -n "$1" link set "$1n" up &&
        ip -n "$1" link set lo up && ip -n "$1" route add default via "$2"
}
add_lan "$lan_a" "$engine_a" "$host_a" && add_lan "$lan_b" "$engine_b" "$host_b" || {
    fail "the LAN namespaces"
    finish
}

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
ip netns exec "$lan_a" python3 -m http.server 8080 --bind "$host_a" --directory "$work/www" \
    >"$work/origin.log" 2>&1 &
pids+=($!)

# ask NS URL [curl args...]: "<status>" of URL through the proxy, "timeout" when it took over 5 s.
ask() {
    local ns=$1 url=$2 engine
    shift 2
    engine=$([ "$ns" = "$lan_a" ] && echo "$engine_a" || echo "$engine_b")
    local got
    got=$(ip netns exec "$ns" curl -sS -o /dev/null -w '%{http_code}' --max-time 5 \
        -x "http://$engine:$engine_port" "$@" "$url" 2>>"$work/curl.err")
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

# Just started: a literal address is served at once (the engine's start waits on no look-up), and
# so are the proxy's own pages.
launched=$SECONDS
start_engine "$work/root" "" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }
expect "fresh engine, literal address" "$(ask "$lan_b" "http://$host_a:8080/")" 200
[ $((SECONDS - launched)) -le 6 ] || fail "the engine served its first page $((SECONDS - launched)) s after its start"
while read -r host path status; do
    expect "own page $host$path" "$(ask "$lan_a" "http://$host$path")" "$status"
done <<EOF
proxy.brackenfold.invalid /login 200
PROXY.Brackenfold.Invalid /login 200
audit.brackenfold.invalid /missing 404
log.brackenfold.invalid /missing 404
EOF

# A waits for five names that never resolve; meanwhile B is served by name and by address.
waiting=()
for n in 1 2 3 4 5; do
    ip netns exec "$lan_a" curl -s -o /dev/null -w '%{http_code}' --max-time 30 \
        -x "http://$engine_a:$engine_port" "http://nowhere$n.test/" >"$work/nowhere$n" &
    waiting+=($!)
done
deadline=$((SECONDS + 5))
until [ "$(grep -c '^nowhere' "$dns_log")" -ge 4 ] || [ $SECONDS -ge $deadline ]; do sleep 0.05; done
expect "B by a name in /etc/hosts while A waits" "$(ask "$lan_b" "http://page.test:8080/")" 200
expect "B by address while A waits" "$(ask "$lan_b" "http://$host_a:8080/")" 200
expect "A's own page while A waits" "$(ask "$lan_a" "http://proxy.brackenfold.invalid/login")" 200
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
