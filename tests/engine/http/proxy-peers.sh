# shellcheck shell=bash
# Shell helpers for runs of the engine's HTTP proxy against real peers, sourced by the proxy's script
# tests and by bench/http.sh: an nginx origin of its own, an engine whose only service is the HTTP
# proxy, wrk through a proxy, and looks at a process's threads and memory.
# The sourcing script sets $bin (the build's bin folder) and calls use_scratch for $work and $pids;
# the helpers add every process they start to $pids.

unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

peers_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
page_marker="quobrel-page"
page_size=1024

source "$peers_dir/../../script-helpers.sh"

# start_nginx WORKERS [BIG_MIB]: an origin on loopback serving, from $work/nginx, a page of
# $page_size bytes that no proxy may keep (/nocache/page.html), the same page cacheable with
# Last-Modified (/cache/page.html) and, when asked, a file of BIG_MIB MiB (/big/file.bin). Sets
# $nginx_port and $nginx_pid; the access log is $work/nginx/access.log.
start_nginx() {
    local dir="$work/nginx"
    mkdir -p "$dir/www/nocache" "$dir/www/cache" "$dir/www/big" "$dir/tmp"
    { printf '%s\n' "$page_marker"; head -c $((page_size - ${#page_marker} - 1)) /dev/zero | tr '\0' 'a'; } \
        >"$dir/www/nocache/page.html"
    cp "$dir/www/nocache/page.html" "$dir/www/cache/page.html"
    [ -n "${2:-}" ] && head -c $(($2 << 20)) /dev/urandom >"$dir/www/big/file.bin"
    # Workers drop to an unprivileged user when started as root: the pages must be readable to them.
    chmod -R go+rX "$work"
    for _ in 1 2 3; do
        start_nginx_on "$dir" "$1" "$(free_port)" && return 0
    done
    echo "nginx did not start: $(cat "$dir/error.log")" >&2
    return 1
}

# start_nginx_on DIR WORKERS PORT: one try of start_nginx; fails when PORT went to another process.
start_nginx_on() {
    local dir=$1
    nginx_port=$3
    cat >"$dir/nginx.conf" <<EOF
daemon off;
worker_processes $2;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 4096; }
http {
    access_log $dir/access.log;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    default_type text/html;
    keepalive_requests 1000000;
    server {
        listen 127.0.0.1:$nginx_port;
        root $dir/www;
        location /nocache/ {
            etag off;
            add_header Cache-Control "no-store, no-cache, private" always;
            add_header Pragma "no-cache" always;
        }
        location /cache/ { expires 1h; }
        location /big/ {
            default_type application/octet-stream;
            add_header Cache-Control "no-store, no-cache" always;
        }
    }
}
EOF
    nginx -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" &
    nginx_pid=$!
    pids+=("$nginx_pid")
    wait_listening "$nginx_port" 10 "$nginx_pid" && return 0
    kill "$nginx_pid" 2>/dev/null
    wait "$nginx_pid" 2>/dev/null
    return 1
}

# origin_requests PATH: how many requests for PATH nginx has logged so far.
origin_requests() {
    grep -c " $1 HTTP" "$work/nginx/access.log" || true
}

# start_engine ROOT [ACCEPT_IP]: the engine under its host with its state in ROOT, its only service the
# HTTP proxy on a free port of ACCEPT_IP (default 127.0.0.1; empty: every address). Sets $engine_port,
# $config_port and $engine_pid; its log is ROOT.log. Returns 1 when the proxy does not listen.
start_engine() {
    local prepared try started=1
    prepared="$(mktemp -d)"
    [ ! -d "$1" ] || cp -a "$1/." "$prepared/"
    for try in 1 2 3; do
        start_engine_on "$1" "${2-127.0.0.1}" "$(free_port)" "$(free_port)" && { started=0; break; }
        echo "start_engine: try $try failed: $(tail -n 3 "$1.log" 2>/dev/null)" >&2
        # The failed try stored its services with their ports: the next starts from what the
        # caller prepared (rules, lists), not from nothing.
        rm -rf "$1"
        mkdir -p "$1"
        cp -a "$prepared/." "$1/"
    done
    rm -rf "$prepared"
    return $started
}

# start_engine_on ROOT ACCEPT_IP PORT CONFIG_PORT: one try of start_engine; fails when a port went to
# another process.
start_engine_on() {
    local root=$1 accept=$2 base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold' flag
    mkdir -p "$root"
    engine_port=$3
    config_port=$4
    export QUOBREL_ROOT="$root"
    "$bin/bfreg" set "$base\\Trevallo\\Setup" Port "$config_port"
    "$bin/bfreg" set "$base\\HTTP\\Setup" Port "$engine_port"
    "$bin/bfreg" set --text "$base\\HTTP\\Setup" AcceptIP "$accept"
    for flag in AutoSetupProxies AutoSetupRTSP AutoSetupDHCP; do
        "$bin/bfreg" set "$base\\Settings" "$flag" 0
    done
    "$bin/Brackenfold" 2>"$root.log" &
    engine_pid=$!
    pids+=("$engine_pid")
    unset QUOBREL_ROOT
    local deadline=$((SECONDS + 20))
    until grep -qs "Accepting Connections" "$root.log"; do
        [ $SECONDS -lt $deadline ] && kill -0 "$engine_pid" 2>/dev/null || break
        sleep 0.1
    done
    wait_listening "$engine_port" 5 "$engine_pid" && wait_listening "$config_port" 5 "$engine_pid" && return 0
    kill "$engine_pid" 2>/dev/null
    wait "$engine_pid" 2>/dev/null
    return 1
}

# run_wrk OUT SECONDS CONNECTIONS TARGET URL... [-- CHECK]: wrk with 4 threads against TARGET
# (host:port), asking for the URLs in turn (absolute URLs through a proxy, paths directly); with
# CHECK every answer must be a 200 with the page. The result line "wrk-result name=value ..." lands in
# OUT; read it with wrk_field.
run_wrk() {
    local out=$1 seconds=$2 connections=$3 target=$4 urls="" marker=""
    shift 4
    while [ $# -gt 0 ]; do
        if [ "$1" = -- ]; then
            marker="$page_marker"
            break
        fi
        urls="$urls $1"
        shift
    done
    WRK_URLS="$urls" WRK_MARKER="$marker" WRK_SIZE="$page_size" \
        wrk -t4 -c"$connections" -d"${seconds}s" --timeout 5s -s "$peers_dir/proxy-load.lua" "http://$target/" >"$out" 2>&1
}

# wrk_field OUT NAME: one value of the result line.
wrk_field() {
    grep -o "wrk-result .*" "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"
}

# proc_field PID NAME: a field of /proc/PID/status without its unit (Threads, VmRSS in KiB).
proc_field() {
    awk -v name="$2:" '$1 == name { print $2 }' "/proc/$1/status"
}

# The prefetcher's workers start with the first pages and stay until the engine stops, each with one
# thread and one descriptor; "HTTP Prefetch" "MaxThreads" caps them at 2 by default.
prefetch_workers=2
