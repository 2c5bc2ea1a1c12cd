# shellcheck shell=bash
# Browsers and checks of the shared-fetch scripts, against shared-fetch-origin.py logging to $log:
# curl through $proxy in the background, from $netns when the script made one, each NAME's status
# and size in $work/NAME.result; gates that hold the origin's answers until the browsers are in.

# hits PATH: the requests for PATH the origin got.
hits() { grep -c " $1 " "$log" || true; }

# expect_hits PATH COUNT WHAT
expect_hits() {
    local got
    got=$(hits "$1")
    [ "$got" = "$2" ] || fail "$3: the origin got $got requests for $1, not $2"
}

# expect_result NAME STATUS SIZE WHAT
expect_result() {
    local got
    got=$(cat "$work/$1.result" 2>/dev/null)
    [ "$got" = "$2 $3" ] || fail "$4: $1 got '$got', not '$2 $3'"
}

# fetch NAME URL [curl args...]: in the background; the body in $work/NAME.body.
fetches=()
fetch() {
    local name=$1 url=$2
    shift 2
    ${netns:+ip netns exec "$netns"} curl -s --max-time 60 -x "$proxy" -o "$work/$name.body" \
        -w '%{http_code} %{size_download}' "$@" "$url" >"$work/$name.result" &
    fetches+=($!)
}

# fetch_sum NAME URL [curl args...]: as fetch, with the body's MD5 in $work/NAME.sum instead.
fetch_sum() {
    local name=$1 url=$2
    shift 2
    { ${netns:+ip netns exec "$netns"} curl -s --max-time 60 -x "$proxy" -o - \
        -w '%{stderr}%{http_code} %{size_download}' "$@" "$url" 2>"$work/$name.result" |
        md5sum >"$work/$name.sum"; } &
    fetches+=($!)
}

# wait_fetches: until every fetch started so far has ended (the origin and engine run on).
wait_fetches() {
    local p
    for p in "${fetches[@]}"; do wait "$p" 2>/dev/null; done
    fetches=()
}

# pattern_sum MIB: the MD5 of the origin's /stream/MIB body.
pattern_sum() {
    python3 -c 'import hashlib, sys
piece = bytes(range(256)) * 256
h = hashlib.md5()
for _ in range(int(sys.argv[1]) * 16): h.update(piece)
print(h.hexdigest() + "  -")' "$1"
}

# open_gate NAME COUNT: once COUNT browsers are connected to the engine (and a moment more for
# their requests to arrive), the origin answers the requests that wait for NAME.
open_gate() {
    local deadline=$((SECONDS + 30)) ss=(${netns:+ip netns exec "$netns"} ss)
    until [ "$("${ss[@]}" -tnH state established "dport = :$engine_port" | wc -l)" -ge "$2" ]; do
        [ $SECONDS -lt $deadline ] || { fail "$1: $2 browsers did not connect"; break; }
        sleep 0.05
    done
    sleep 0.5
    touch "$work/$1"
}
