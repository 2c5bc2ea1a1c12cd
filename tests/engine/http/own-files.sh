#!/usr/bin/env bash
# The audit, log and page hosts serve regular files of their folders only. Whoever can write in the
# state folder plants a FIFO, links to /etc/hostname, a linked folder and a directory; a LAN
# computer (a namespace joined by veth) asks for each through the HTTP proxy and gets the 404 page
# at once, while the plain files are served. A crowd of requests for the FIFO stalls no worker.
# Needs root for the namespace; exits 77 (skipped) without it.
set -uo pipefail
bin="$BUILD_BIN"
source "$(dirname "$0")/proxy-peers.sh"

use_scratch
check_name="own files" check_log="$work/root.log"
lan_netns || { echo "SKIP: needs root and network namespaces to stand in for a LAN computer"; exit 77; }
start_engine "$work/root" "" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }

data="$work/root/Brackenfold/Data"
files="$work/root/Brackenfold/Files"
mkdir -p "$data/Audit" "$data/Logs" "$files" "$work/elsewhere/sub"
echo "audit-plain" >"$data/Audit/plain.log"
echo "log-plain" >"$data/Logs/plain.log"
echo "page-plain" >"$files/page.txt"
echo "elsewhere" >"$work/elsewhere/secret.log"
echo "elsewhere" >"$work/elsewhere/sub/secret.txt"
for folder in "$data/Audit" "$data/Logs" "$files"; do
    mkfifo "$folder/fifo.log"
    ln -s /etc/hostname "$folder/link.log"
    ln -s "$work/elsewhere" "$folder/linked"
    mkdir "$folder/dir.log"
done
ln -s /etc/hostname "$files/link.txt"
mkfifo "$files/fifo.txt"
# A whole folder replaced by a link: Logs points elsewhere.
mv "$data/Logs" "$data/Logs.real"
ln -s "$work/elsewhere" "$data/Logs"

for _ in $(seq 50); do
    in_netns curl -s -o /dev/null -m 1 "http://$lan_host_ip:$engine_port/" && break
    sleep 0.1
done

# get URL: "<status> <first line of the body>" of the answer through the proxy from the LAN computer.
get() {
    local code
    code=$(in_netns curl -s -o "$work/body" -w '%{http_code}' -m 5 -x "http://$lan_host_ip:$engine_port" "$1")
    echo "$code $(head -n 1 "$work/body" 2>/dev/null)"
    rm -f "$work/body"
}
audit=http://audit.brackenfold.invalid log=http://log.brackenfold.invalid page=http://proxy.brackenfold.invalid
while read -r url wanted; do
    got=$(get "$url")
    [ "${got%% *}" = "$wanted" ] || fail "$url: got '$got', expected $wanted"
    if [ "$wanted" = 200 ] && [[ "$got" != *-plain ]]; then fail "$url: served '$got'"; fi
done <<EOF
$audit/plain 200
$audit/fifo 404
$audit/link 404
$audit/dir 404
$audit/linked%2Fsecret 404
$audit/..%2F..%2FFiles%2Fpage.txt 404
$log/secret 404
$log/fifo 404
$page/files/page.txt 200
$page/files/fifo.txt 404
$page/files/link.txt 404
$page/files/fifo.log 404
$page/files/dir.log 404
$page/files/linked%2Fsub%2Fsecret.txt 404
$page/files/%2E%2E%2FData%2FAudit%2Fplain.log 404
EOF

# More requests for the FIFO at once than the proxy has workers; the plain file still comes.
crowd=()
for _ in $(seq 24); do
    in_netns curl -s -o /dev/null -m 5 -x "http://$lan_host_ip:$engine_port" "$audit/fifo" &
    crowd+=($!)
done
wait "${crowd[@]}"
got=$(get "$audit/plain")
[ "$got" = "200 audit-plain" ] || fail "after the FIFO crowd: got '$got'"
kill -0 "$engine_pid" 2>/dev/null || fail "the engine died"
finish
