#!/usr/bin/env bash
# Watching the active requests through the running engine: a program that starts watching is told of
# every request already under way, once, and a second watcher's start tells the first nothing again;
# requests begun while the machine is loaded are each announced to every watcher.
set -uo pipefail
watcher="$1"
bin="$BUILD_BIN"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../http/proxy-peers.sh"
use_scratch
check_name="request-watch" check_log="$work/root.log"
count=40

# The origin keeps every request unanswered: each stays active until its client goes.
origin=$(free_port)
python3 "$here/../../held-origin.py" "$origin" &
pids+=($!)
wait_listening "$origin" 60 $! || { fail "the origin did not start"; finish; }
start_engine "$work/root" || { fail "the engine's HTTP proxy did not listen"; finish; }

# download FIRST LAST: curl through the proxy for /dl-FIRST .. /dl-LAST, each held by the origin.
download() {
    local i
    for ((i = $1; i <= $2; i++)); do
        curl -s --max-time 300 -x "http://127.0.0.1:$engine_port" -o /dev/null "http://127.0.0.1:$origin/dl-$i" &
        pids+=($!)
    done
}
# held: requests the origin holds now.
held() { ss -tnH state established "( sport = :$origin )" | wc -l; }
# watch NAME: a watcher whose notices land in $work/NAME.out.
watch() {
    "$watcher" "$config_port" >"$work/$1.out" 2>&1 &
    pids+=($!)
}
# added NAME FIRST LAST: how many of /dl-FIRST .. /dl-LAST the watcher NAME was told of, each once.
added() {
    local i n=0
    for ((i = $2; i <= $3; i++)); do
        [ "$(grep -cx "added /dl-$i" "$work/$1.out")" = 1 ] && n=$((n + 1))
    done
    echo "$n"
}
# expect_added NAME FIRST LAST WHAT: within a minute the watcher is told of each request once.
expect_added() {
    local deadline=$((SECONDS + 60)) want=$(($3 - $2 + 1))
    until [ "$(added "$1" "$2" "$3")" = "$want" ] || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
    [ "$(added "$1" "$2" "$3")" = "$want" ] ||
        fail "$4: $(added "$1" "$2" "$3") of $want requests announced once; $(grep -c added "$work/$1.out") adds"
}

# Requests under way before anyone watches.
download 1 $count
deadline=$((SECONDS + 60))
until [ "$(held)" -ge $count ] || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
[ "$(held)" -ge $count ] || fail "only $(held) of $count requests reached the origin"
watch first
expect_added first 1 $count "the first watcher, of the requests begun before it"

# A second watcher is told of them too; the first is not told again.
watch second
expect_added second 1 $count "the second watcher, of the requests begun before it"
sleep 1
[ "$(grep -c added "$work/first.out")" = $count ] || fail "the first watcher was told again: $(grep -c added "$work/first.out") adds"

# Requests begun while every CPU is busy: each reaches both watchers.
stress-ng --cpu "$(nproc)" --timeout 120 >/dev/null 2>&1 &
stress=$!
pids+=($stress)
for ((n = count + 1; n <= 2 * count; n += 4)); do
    download $n $((n + 3))
    sleep 0.1
done
expect_added first $((count + 1)) $((2 * count)) "the first watcher, of requests begun under load"
expect_added second $((count + 1)) $((2 * count)) "the second watcher, of requests begun under load"
kill "$stress" 2>/dev/null
finish
