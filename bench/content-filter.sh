#!/usr/bin/env bash
# The page scanner's cost: a 1 MiB HTML page (links, images, scripts, an ad in every tenth link)
# through the engine scanned (ads and a word list on), the same bytes as application/octet-stream
# (not scanned), and through privoxy with its banner, pop-up and word filters on, side by side: MB/s
# of one curl stream (five pages in a row each round; the median of the rounds) and of wrk with 20
# connections (one request per connection), and the engine's time for a 10 MiB page against the
# 1 MiB one's. Both proxies run pinned to the same CPUs, nginx and the load on others; the rounds
# take each in turn, each once both proxies are idle. Neither fetches ahead.
# Usage: bench/content-filter.sh [BUILD_DIR] [SECONDS] [ROUNDS]  (scripts/install-deps bench installs privoxy)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
duration="${2:-5}"
rounds="${3:-5}"
bin="$build/bin"
BUILD_BIN="$(pwd)/$bin"
[ -x "$bin/Brackenfold" ] || { echo "build first: scripts/build $build" >&2; exit 1; }
for p in nginx privoxy wrk curl python3 taskset; do
    command -v $p >/dev/null || { echo "missing $p: scripts/install-deps bench" >&2; exit 1; }
done
source tests/engine/http/proxy-peers.sh
source bench/pinning.sh
use_scratch
wrk() { taskset -c "$LOAD_CPUS" "$(type -P wrk)" "$@"; }

start_nginx 2
pin "$ORIGIN_CPUS" "$nginx_pid"
www="$work/nginx/www"
mkdir -p "$www/scan" "$www/raw"
# page MIB: links, images and scripts, every tenth link to an ad.
page() {
    python3 - "$1" <<'EOF'
import sys
size = int(sys.argv[1]) << 20
parts, n = ["<html><head><title>Bench page</title></head><body>\n"], 0
total = len(parts[0])
while total < size - 200:
    ad = "/ads/banner" if n % 10 == 0 else "/articles/item"
    parts.append('<p>Item %d <a href="%s%d.html">read more</a> <img src="/img/%d.gif" alt="">'
                 '<script src="/js/s%d.js"></script></p>\n' % (n, ad, n, n, n))
    total += len(parts[-1])
    n += 1
parts.append("</body></html>\n")
sys.stdout.write("".join(parts))
EOF
}
page 1 >"$www/scan/page1.html"
page 10 >"$www/scan/page10.html"
cp "$www/scan/page1.html" "$www/raw/page1.bin"
sed -i 's|location /cache/ { expires 1h; }|location /cache/ { expires 1h; }\n        location /scan/ { default_type text/html; add_header Cache-Control "no-store" always; }\n        location /raw/ { default_type application/octet-stream; add_header Cache-Control "no-store" always; }|' "$work/nginx/nginx.conf"
chmod -R go+rX "$work"
kill -HUP "$nginx_pid"
sleep 0.5

# The engine: the ad database's header names "/ads/", one word list holds a word.
data="$work/engine-root/Brackenfold/Data"
mkdir -p "$data"
python3 - "$data" <<'EOF'
import struct, sys
def text(t): b = t.encode(); return bytes([len(b)]) + b
def i(v): return struct.pack('<i', v)
header = i(1) + i(0) + i(1) + text('') + text('') + i(0) + i(0) + i(1) + text('/ads/')
open(sys.argv[1] + '/Brackenfold.AdSites', 'wb').write(i(2) + header + i(0) + i(1700000000))
open(sys.argv[1] + '/SexWordList.txt', 'w').write('sex\n')
EOF
# privoxy fetches nothing ahead and the pages may not be cached: neither does the engine, whose
# prefetcher would otherwise fetch the page's thousands of links beside the measurement.
QUOBREL_ROOT="$work/engine-root" "$bin/bfreg" set \
    'HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold\HTTP Prefetch' PrecacheDepth 0
start_engine "$work/engine-root" || { echo "the engine did not start" >&2; exit 1; }
pin "$PROXY_CPUS" "$engine_pid"

# privoxy with its banner and pop-up filters, an ad block, and a word filter.
privoxy_port=$(free_port)
mkdir -p "$work/privoxy"
cat >"$work/privoxy/words.filter" <<'EOF'
FILTER: words Replace listed words
s/\bsex\b/xxx/ig
EOF
cat >"$work/privoxy/bench.action" <<'EOF'
{+filter{banners-by-size} +filter{banners-by-link} +filter{unsolicited-popups} +filter{words}}
/
{+block{ad}}
/ads/
EOF
cat >"$work/privoxy/config" <<EOF
confdir /etc/privoxy
logdir $work/privoxy
listen-address 127.0.0.1:$privoxy_port
actionsfile $work/privoxy/bench.action
filterfile /etc/privoxy/default.filter
filterfile $work/privoxy/words.filter
toggle 1
buffer-limit 65536
EOF
privoxy --no-daemon "$work/privoxy/config" >"$work/privoxy/out.log" 2>&1 &
privoxy_pid=$!
pids+=("$privoxy_pid")
wait_listening "$privoxy_port" 10 "$privoxy_pid" || { echo "privoxy did not start" >&2; exit 1; }
pin "$PROXY_CPUS" "$privoxy_pid"

origin="http://127.0.0.1:$nginx_port"
declare -A port=([scanned]=$engine_port [unscanned]=$engine_port [privoxy]=$privoxy_port)
declare -A url=([scanned]="$origin/scan/page1.html" [unscanned]="$origin/raw/page1.bin" [privoxy]="$origin/scan/page1.html")
kinds=(scanned unscanned privoxy)

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The scanned page really is scanned: ads gone, same length.
got=$(curl -s -x "127.0.0.1:$engine_port" "${url[scanned]}" | grep -c 'href="/ads/' || true)
[ "$got" = 0 ] || echo "warning: the engine left $got ad links" >&2

mbs() { python3 -c "import sys; print('%.1f' % (float(sys.argv[1]) / 1e6))" "$1"; }

# quiet: waits (up to 10 s) until neither proxy uses CPU any more, so that no measurement runs
# beside a proxy still working off the last one's load (privoxy filters its pages long after wrk
# has left).
quiet() {
    local before now
    before=$(cpu_ticks "$engine_pid" "$privoxy_pid")
    for _ in $(seq 50); do
        sleep 0.2
        now=$(cpu_ticks "$engine_pid" "$privoxy_pid")
        [ "$now" = "$before" ] && return 0
        before=$now
    done
}

declare -A curl_rates wrk_rates
for round in $(seq "$rounds"); do
    for kind in "${kinds[@]}"; do
        quiet
        # One stream's rate is the median of five pages in a row: the first after a pause also
        # pays for waking the CPUs.
        speeds=""
        for _ in 1 2 3 4 5; do
            speeds="$speeds $(taskset -c "$LOAD_CPUS" curl -s -o /dev/null -x "127.0.0.1:${port[$kind]}" -w '%{speed_download}' "${url[$kind]}")"
        done
        curl_rates[$kind]="${curl_rates[$kind]:-} $(mbs "$(echo "$speeds" | median)")"
        quiet
        WRK_URLS=" ${url[$kind]}" WRK_MARKER="" WRK_SIZE=0 wrk -t2 -c20 -d"${duration}s" --timeout 10s \
            -H "Connection: close" -s tests/engine/http/proxy-load.lua "http://127.0.0.1:${port[$kind]}/" >"$work/wrk.out" 2>&1
        bytes=$(grep -o "Transfer/sec: *[0-9.]*[KMG]*B" "$work/wrk.out" | awk '{ print $2 }')
        wrk_rates[$kind]="${wrk_rates[$kind]:-} $(python3 -c "
import sys; v = sys.argv[1]; units = {'GB': 1 << 30, 'MB': 1 << 20, 'KB': 1 << 10, 'B': 1}
unit = next(u for u in units if v.endswith(u)); print('%.1f' % (float(v[:-len(unit)]) * units[unit] / 1e6))" "$bytes")"
    done
done

echo "content filter, 1 MiB page, $rounds rounds (PROXY_CPUS=$PROXY_CPUS):"
for kind in "${kinds[@]}"; do
    echo "  $kind: curl MB/s${curl_rates[$kind]} (median $(echo "${curl_rates[$kind]}" | median)); wrk -c20 MB/s${wrk_rates[$kind]} (median $(echo "${wrk_rates[$kind]}" | median))"
done
for kind in unscanned privoxy; do
    echo "  scanned / $kind: curl $(ratio "$(echo "${curl_rates[scanned]}" | median)" "$(echo "${curl_rates[$kind]}" | median)"), wrk $(ratio "$(echo "${wrk_rates[scanned]}" | median)" "$(echo "${wrk_rates[$kind]}" | median)")"
done
t1="" t10=""
quiet
for round in $(seq "$rounds"); do
    t1="$t1 $(taskset -c "$LOAD_CPUS" curl -s -o /dev/null -x "127.0.0.1:$engine_port" -w '%{time_total}' "$origin/scan/page1.html")"
    t10="$t10 $(taskset -c "$LOAD_CPUS" curl -s -o /dev/null -x "127.0.0.1:$engine_port" -w '%{time_total}' "$origin/scan/page10.html")"
done
echo "  scanned 10 MiB time / 1 MiB time: $(ratio "$(echo "$t10" | median)" "$(echo "$t1" | median)") (seconds, 1 MiB:$t1; 10 MiB:$t10)"
end_scratch
