#!/usr/bin/env bash
# Identical requests through the engine's HTTP proxy fetched once, with curl against a slow python3
# origin that logs every request: ten browsers at once reach it once with equal bodies; a browser
# that comes after part of the answer went still gets all of it; when the first browser leaves
# mid-answer the others still get the whole answer; POSTs, other ports, cookies and answers that
# set one are each sent on their own; three browsers sharing 200 MiB keep the engine's memory low.
set -uo pipefail
bin="$BUILD_BIN"
source "$(dirname "$0")/proxy-peers.sh"
source "$(dirname "$0")/shared-fetch-browsers.sh"
use_scratch
check_name="shared fetches" check_log="$work/root.log"
failures=0

log="$work/origin.log"
: >"$log"
# start_origin: on two free ports; a port another test took meanwhile makes it try again.
start_origin() {
    local try pid
    for try in 1 2 3; do
        origin_port=$(free_port)
        other_port=$(free_port)
        python3 "$peers_dir/shared-fetch-origin.py" "$log" "$origin_port" "$other_port" 2>>"$work/origin.err" &
        pid=$!
        pids+=($pid)
        wait_listening "$origin_port" 20 "$pid" && wait_listening "$other_port" 20 "$pid" && return 0
        kill "$pid" 2>/dev/null
    done
    return 1
}
start_origin || { fail "the origin did not listen: $(cat "$work/origin.err")"; finish; }
start_engine "$work/root" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }
proxy="http://127.0.0.1:$engine_port"
origin="http://127.0.0.1:$origin_port"

# Three browsers share 200 MiB: the engine keeps little of it at a time.
rss_base=$(proc_field "$engine_pid" VmRSS)
for n in 1 2 3; do fetch_sum "big$n" "$origin/stream/200?g=big"; done
open_gate big 3
wait_fetches
sum=$(pattern_sum 200)
for n in 1 2 3; do
    expect_result "big$n" 200 $((200 << 20)) "200 MiB shared"
    [ "$(cat "$work/big$n.sum")" = "$sum" ] || fail "200 MiB shared: body $n is not the origin's"
done
expect_hits "/stream/200?g=big" 1 "200 MiB shared"
peak=$(proc_field "$engine_pid" VmHWM)
echo "200 MiB shared: the engine took $rss_base KiB, at most $peak KiB"
[ $((peak - rss_base)) -lt $((64 << 10)) ] || fail "sharing 200 MiB took the engine from $rss_base KiB to $peak KiB"

# Ten at once: one request, ten equal bodies.
for n in $(seq 1 10); do fetch "ten$n" "$origin/slow/ten?g=ten"; done
open_gate ten 10
wait_fetches
expect_hits "/slow/ten?g=ten" 1 "ten at once"
for n in $(seq 1 10); do
    expect_result "ten$n" 200 4096 "ten at once"
    cmp -s "$work/ten1.body" "$work/ten$n.body" || fail "ten at once: body $n differs from the first"
done
head -c 3 "$work/ten1.body" | grep -q '^ten' || fail "ten at once: the body is not the origin's"

# A browser that comes once half of the body went gets all of it.
fetch early "$origin/trickle/late?g=late"
open_gate late 1
sleep 1
fetch late "$origin/trickle/late?g=late"
open_gate late-rest 2
wait_fetches
expect_hits "/trickle/late?g=late" 1 "late joiner"
for name in early late; do expect_result "$name" 200 4096 "late joiner"; done
cmp -s "$work/early.body" "$work/late.body" || fail "late joiner: the bodies differ"

# The first browser leaves mid-answer: the others get the whole answer all the same.
curl -s --max-time 60 -x "$proxy" --limit-rate 8M -o /dev/null -w '%{http_code} %{size_download} %{errormsg}' \
    "$origin/stream/48?g=left" >"$work/owner.result" &
owner=$!
fetches+=($owner)
sleep 0.3
for n in 1 2; do fetch_sum "left$n" "$origin/stream/48?g=left" --limit-rate 8M; done
open_gate left 3
sleep 1.5
kill "$owner" 2>/dev/null || fail "owner left: the first browser ended before it was stopped: $(cat "$work/owner.result")"
wait_fetches
sum=$(pattern_sum 48)
for n in 1 2; do
    expect_result "left$n" 200 $((48 << 20)) "owner left"
    [ "$(cat "$work/left$n.sum")" = "$sum" ] || fail "owner left: body $n is not the origin's"
done
expect_hits "/stream/48?g=left" 1 "owner left"

# Each of these pairs is sent twice: POSTs, two ports, a browser's cookie, an answer that sets one.
fetch post1 "$origin/slow/post?s=2" -d a=1
fetch post2 "$origin/slow/post?s=2" -d a=1
fetch port1 "$origin/slow/port?s=2"
fetch port2 "http://127.0.0.1:$other_port/slow/port?s=2"
fetch cookie1 "$origin/slow/cookie?s=2" -H 'Cookie: who=1'
fetch cookie2 "$origin/slow/cookie?s=2" -H 'Cookie: who=2'
fetch setcookie1 "$origin/cookie/set?s=2"
fetch setcookie2 "$origin/cookie/set?s=2"
wait_fetches
expect_hits "/slow/post?s=2" 2 "two POSTs"
expect_hits "/slow/port?s=2" 2 "two ports"
expect_hits "/slow/cookie?s=2" 2 "two cookies"
expect_hits "/cookie/set?s=2" 2 "an answer that sets a cookie"
for name in post1 post2 port1 port2 cookie1 cookie2 setcookie1 setcookie2; do
    expect_result "$name" 200 4096 "$name"
done

kill -0 "$engine_pid" || fail "the engine died"
finish
