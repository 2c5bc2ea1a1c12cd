#!/usr/bin/env bash
# No answer reaches another client: three LAN addresses in a namespace of their own, each sending
# from many source ports through a UDP mapping (3 s idle time-out) and the DNS proxy to origins that
# answer after up to 4 s, so that sessions end (at the per-client bound, or timed out) while their
# answers are still on the way; beside them, SOCKS 5 UDP associations that end before their answers
# come. Each datagram names its sender and the origins echo that name; an
# answer that names another sender is a misdelivery, and none may happen. The engine's local port
# range is narrowed (4,000 ports) so that ports come round again within seconds; the number of
# senders refused for want of ports is printed.
# LATE_ANSWERS_DATAGRAMS (default 15000) datagrams per service (a fiftieth as many associations); LATE_ANSWERS_RANGES (default
# "narrow") lists the runs: "narrow" and/or "normal" (the system's usual range). The soak:
# LATE_ANSWERS_DATAGRAMS=150000 LATE_ANSWERS_RANGES="normal narrow".
# Needs root for the namespace; exits 77 (skipped) without it.
set -uo pipefail
here="$(dirname "$0")"
source "$here/../../script-helpers.sh"
datagrams="${LATE_ANSWERS_DATAGRAMS:-15000}"
ranges="${LATE_ANSWERS_RANGES:-narrow}"

if [ "$(id -u)" -ne 0 ] || ! ip netns list >/dev/null 2>&1; then
    echo "SKIP: needs root and network namespaces (ip netns) to stand in for the LAN"
    exit 77
fi
use_scratch
check_name="late answers" check_log="$work/engine.log"
failures=0
own_netns || { echo "SKIP: no network namespace for the LAN"; exit 77; }
lan_ns=$netns
host_if="qbl${$}h"

# The engine's side of a veth pair to the LAN namespace; the clients and the origins live there.
lan="10.77.$((RANDOM % 200 + 20))"
engine_ip="$lan.1" origin_ip="$lan.9" client_ips="$lan.2,$lan.3,$lan.4"
ip link add "$host_if" type veth peer name lan0 netns "$lan_ns" || { echo "FAIL: veth" >&2; exit 1; }
ip addr add "$engine_ip/24" dev "$host_if" && ip link set "$host_if" up || { echo "FAIL: LAN card" >&2; exit 1; }
ip -n "$lan_ns" link set lan0 up
for a in 2 3 4 9; do ip -n "$lan_ns" addr add "$lan.$a/24" dev lan0; done

echo_port=$(free_port) dns_origin=$(free_port)
ip netns exec "$lan_ns" python3 "$here/late-answers.py" origin "$origin_ip" "$echo_port" "$dns_origin" 4000 &
pids+=($!)

normal_range=$(cat /proc/sys/net/ipv4/ip_local_port_range)
map_port=$(free_port) dns_port=$(free_port) socks_port=$(free_port)
start_engine_with "$work/root" "$work/engine.log" "" bind "$engine_ip" \
    udp-map "$map_port:$origin_ip:$echo_port:3000" dns "$dns_port:$origin_ip:$dns_origin" \
    socks "$socks_port:unlogged" || exit 1
for _ in $(seq 200); do
    [ "$(ss -Hlun "( sport = :$map_port or sport = :$dns_port )" | wc -l)" = 2 ] &&
        ss -Hltn "sport = :$socks_port" | grep -q . && break
    sleep 0.1
done

for range in $ranges; do
    case $range in
        narrow) echo "40000 43999" >/proc/sys/net/ipv4/ip_local_port_range ;;
        normal) echo "$normal_range" >/proc/sys/net/ipv4/ip_local_port_range ;;
        *) echo "FAIL: unknown range $range" >&2; exit 1 ;;
    esac
    refused_before=$(grep -c "no port free" "$work/engine.log")
    ip netns exec "$lan_ns" python3 "$here/late-answers.py" socks "$engine_ip" "$socks_port" "$origin_ip" \
        "$echo_port" "$client_ips" $((datagrams / 50)) 6 >"$work/socks" 2>"$work/wrong-socks" &
    socks_pid=$!
    result=$(ip netns exec "$lan_ns" python3 "$here/late-answers.py" clients "$engine_ip" "$map_port" \
        "$dns_port" "$client_ips" 400 250 "$datagrams" 6 2>"$work/wrong")
    wait "$socks_pid"
    result+=$'\n'$(cat "$work/socks")
    cat "$work/wrong-socks" >>"$work/wrong"
    echo "$range range: ${result//$'\n'/; }"
    while read -r service _ sent _ answered _ wrong; do
        [ "$wrong" = 0 ] || fail "$range range, $service: $wrong answers reached another client ($(grep "^$service " "$work/wrong" | head -2 | tr "\n" " "))"
        # Answers do come: the senders are not all refused.
        [ "$answered" -gt $((sent / 20)) ] || fail "$range range, $service: only $answered of $sent answered"
    done <<<"$result"
    echo "$range range: $(($(grep -c "no port free" "$work/engine.log") - refused_before)) lines on a want of ports"
done
kill -0 "$engine_pid" 2>/dev/null || fail "the engine died"
finish
