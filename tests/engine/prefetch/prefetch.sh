#!/usr/bin/env bash
# The prefetcher end to end: curl fetches pages through the engine from a python3 origin that logs
# every request. The origin must see exactly the links the prefetcher may follow (same-site anchors
# of a browser's page at depth 1, their images unless LoadTextOnly), a prefetched page asked for
# later comes from the cache, a redirect loop ends, a page of 5,000 links keeps within MaxThreads x
# MaxSocketsPerThread open requests and stops on configuration code 32, nothing is sent while a user
# keeps the engine busy, and a browser's private prefetch lines are stripped (ForceLogin still asks
# it to log in).
set -uo pipefail
send_code="$1"
add_task="$2"
bin="$BUILD_BIN"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../http/proxy-peers.sh"
use_scratch
check_name="prefetch" check_log="$work/root.log"
base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'

log="$work/origin.log"
touch "$log"
python3 "$here/prefetch-origin.py" "$work/origin.port" "$log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/origin.port" ] && break; sleep 0.05; done
origin_port=$(cat "$work/origin.port")
origin="http://127.0.0.1:$origin_port"

# The engine counts as idle after a second (a loaded machine may starve the slow download's
# origin for a good part of that); two workers of two requests each.
export QUOBREL_ROOT="$work/root"
"$bin/bfreg" set "$base\\HTTP Prefetch" OkayToPrefetchAfter 1000
"$bin/bfreg" set "$base\\HTTP Prefetch" MaxThreads 2
"$bin/bfreg" set "$base\\HTTP Prefetch" MaxSocketsPerThread 2
unset QUOBREL_ROOT
start_engine "$work/root" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }
proxy="http://127.0.0.1:$engine_port"

# hits PATH: the origin's requests for PATH so far.
hits() { grep -cx -- "$1" "$log" || true; }
# settle: waits until the origin has seen no new request for two seconds.
settle() {
    local before=-1 now
    for _ in $(seq 60); do
        now=$(wc -l <"$log")
        [ "$now" = "$before" ] && return 0
        before=$now
        sleep 2
    done
}
get() { curl -s --max-time 20 -x "$proxy" -o /dev/null -w '%{http_code}' "$@"; }

# A browser's page: its same-site anchors at depth 1, and their images; nothing else.
[ "$(get "$origin/index.html")" = 200 ] || fail "index page"
settle
expected='/a.html=1 /b.html=1 /c.html=1 /d.html=1 /a-image.gif=1 /deeper.html=0 /other-host.html=0
/secure.html=0 /query.html=0 /logout.html=0 /browser-image.gif=0 /index.html=1'
for pair in $expected; do
    path=${pair%=*} want=${pair#*=}
    got=$(hits "$path")
    [ "$got" = "$want" ] || fail "$path: $got origin requests, expected $want"
done
loops=$(($(hits /loop1.html) + $(hits /loop2.html)))
[ "$loops" -ge 2 ] && [ "$loops" -le 6 ] || fail "a redirect loop made $loops requests"
# Prefetched pages are in the cache: asking for them costs the origin nothing.
for path in /a.html /b.html /d.html; do
    [ "$(get "$origin$path")" = 200 ] || fail "$path through the proxy"
    [ "$(hits "$path")" = 1 ] || fail "$path asked for again after its prefetch: $(hits "$path") requests"
done

# LoadTextOnly is read at each use: a prefetched page's image goes, its frame stays.
QUOBREL_ROOT="$work/root" "$bin/bfreg" set "$base\\HTTP Prefetch" LoadTextOnly 1
[ "$(get "$origin/text.html")" = 200 ] || fail "text page"
settle
[ "$(hits /t1.html)" = 1 ] || fail "t1 page: $(hits /t1.html) requests"
[ "$(hits /t1-image.gif)" = 0 ] || fail "an image was fetched with LoadTextOnly"
[ "$(hits /t1-frame.html)" = 1 ] || fail "a frame was not fetched with LoadTextOnly: $(hits /t1-frame.html)"

# While curl keeps the engine busy nothing is prefetched; afterwards it is.
curl -s --max-time 20 -x "$proxy" -o /dev/null "$origin/slow.bin" &
slow=$!
sleep 0.5
[ "$(get "$origin/busy.html")" = 200 ] || fail "busy page"
sleep 2
[ "$(hits /busy-link.html)" = 0 ] || fail "a link was prefetched while the engine was busy"
wait "$slow"
settle
[ "$(hits /busy-link.html)" = 1 ] || fail "the link was not prefetched once the engine was idle"

# A plain scheduled task's URL: redirected, then fetched with its links as deep as the task says;
# the task hears of each step.
"$add_task" "$config_port" "$origin/moved.html" 1 8 >"$work/task.out" || fail "the task was not added"
grep -qx '302 Moved temporarily to "/task.html".\|302 Moved Temporarily' "$work/task.out" ||
    fail "the task did not hear of its redirect: $(tr '\n' '|' <"$work/task.out")"
grep -qx '200 Received scheduled information from server.' "$work/task.out" ||
    fail "the task did not hear of its page: $(tr '\n' '|' <"$work/task.out")"
settle
for pair in /moved.html=1 /task.html=1 /task-a.html=1 /task-b.html=0; do
    [ "$(hits "${pair%=*}")" = "${pair#*=}" ] || fail "scheduled ${pair%=*}: $(hits "${pair%=*}") requests"
done

# 5,000 links on one page: one worker, never more open requests than its 2, and code 32 stops the
# rest within a second.
[ "$(get "$origin/many.html")" = 200 ] || fail "many page"
for _ in $(seq 100); do [ "$(grep -c '^/many/' "$log")" -ge 20 ] && break; sleep 0.1; done
"$send_code" "$config_port" 32 || fail "code 32 not sent"
sleep 1
stopped=$(grep -c '^/many/' "$log")
sleep 2
after=$(grep -c '^/many/' "$log")
[ "$stopped" -ge 20 ] || fail "only $stopped of the 5,000 links were fetched before code 32"
[ "$after" -le $((stopped + 4)) ] || fail "code 32 did not stop the prefetcher: $stopped, then $after"
most=$(cat "$log.open")
[ "$most" -le 2 ] || fail "$most requests were open at the origin at once"

# A browser's private prefetch lines count for nothing: with ForceLogin it still gets the login page.
QUOBREL_ROOT="$work/login" "$bin/bfreg" set "$base\\User" ForceLogin 1
start_engine "$work/login" || { fail "the second engine did not listen"; finish; }
status=$(curl -s --max-time 20 -x "http://127.0.0.1:$engine_port" -H 'DV-Precache-MaxDepth: 1' \
    -H 'DV-Precache-Depth: 0' -o "$work/login.html" -w '%{http_code}' "$origin/b.html")
grep -qi '<form' "$work/login.html" && ! grep -q '<body>b</body>' "$work/login.html" ||
    fail "a private prefetch line let the browser past the login: status $status, $(head -c 200 "$work/login.html")"
finish
