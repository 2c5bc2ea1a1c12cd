#!/usr/bin/env bash
# The FTP proxy under the host, with vsftpd on 127.0.0.2 (anonymous, with an upload folder):
# - curl and lftp get and put 50 MiB through it, passive and active, with every login form (the
#   server after '@', the proxy's pair or an engine user joined in, OPEN after a proxy login, the
#   default server, another separator), byte for byte, the data counted as the connection's;
# - an active client on 127.0.0.3, admitted by the service's IP mask, although vsftpd itself
#   refuses a PORT that names another host than its client;
# - the raw dialogues and hostile clients of ftp-dialogues.py;
# - SSL to servers: the same transfers from vsftpd with implicit TLS, data protection forced and not;
#   a scripted server that shows another certificate on the data connection is cut off (event 26),
#   one that refuses PROT P has its data relayed plain.
# $1 is the program that adds an engine user through the configuration port.
set -uo pipefail
here="$(dirname "$0")"
add_user="$1"
source "$here/../../script-helpers.sh"
source "$here/vsftpd.sh"
if [ "$(id -u)" != 0 ] || ! command -v vsftpd >/dev/null || ! command -v lftp >/dev/null; then
    echo "SKIP: needs root, vsftpd and lftp (vsftpd runs its anonymous sessions as user ftp)"
    exit 77
fi
use_scratch
check_name="FTP proxy" check_log="$work/engine.log"

# --- vsftpd: anonymous, downloads from its root, uploads into pub/.
vs_port=$(free_port)
# Uploads land in pub/ and keep their bytes readable; active clients are called from any port.
uploads=(write_enable=YES anon_upload_enable=YES anon_other_write_enable=YES anon_umask=022
    connect_from_port_20=NO max_per_ip=0)
vsftpd_conf "$vs_port" "${uploads[@]}" >"$work/vsftpd.conf"
mkdir -p "$work/ftp/pub"
chown ftp "$work/ftp/pub"
head -c 50M /dev/urandom >"$work/ftp/big.bin"
head -c 300K /dev/urandom >"$work/ftp/small.bin"
want_big=$(sha256sum <"$work/ftp/big.bin" | cut -d' ' -f1)
want_small=$(sha256sum <"$work/ftp/small.bin" | cut -d' ' -f1)
vsftpd "$work/vsftpd.conf" &
pids+=($!)
scripted=$(free_port)
python3 "$here/ftp-scripted.py" "$scripted" &
pids+=($!)

# The same vsftpd with implicit TLS, once forcing protected data connections and once not; scripted
# TLS servers whose data connection shows another certificate, or that refuse PROT P.
for name in server other; do
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/$name.key" -out "$work/$name.crt" \
        -subj "/CN=$name" -days 2 2>/dev/null || fail "making the $name certificate"
done
tls_conf() {  # tls_conf PORT FORCE-DATA
    vsftpd_conf "$1" "${uploads[@]}"
    vsftpd_tls "$2" "$work/server.crt" "$work/server.key"
}
vs_forced=$(free_port) vs_optional=$(free_port) other_cert=$(free_port) refuse_prot=$(free_port)
tls_conf "$vs_forced" YES >"$work/vsftpd-forced.conf"
tls_conf "$vs_optional" NO >"$work/vsftpd-optional.conf"
vsftpd "$work/vsftpd-forced.conf" &
pids+=($!)
vsftpd "$work/vsftpd-optional.conf" &
pids+=($!)
for mode in other-cert refuse; do
    port=$other_cert
    [ "$mode" = refuse ] && port=$refuse_prot
    python3 "$here/ftp-tls-scripted.py" "$port" "$mode" "$work/server.crt" "$work/server.key" \
        "$work/other.crt" "$work/other.key" &
    pids+=($!)
done

# --- The engine: no credentials, the pair pu/pp, the engine's users, a default server, '%' as
# the separator, an IP mask that admits 127.0.0.1 to 127.0.0.3, and a default server behind the pair.
plain=$(free_port) fixed=$(free_port) users=$(free_port) default=$(free_port) percent=$(free_port)
masked=$(free_port) default_fixed=$(free_port) tls=$(free_port) config=$(free_port)
start_engine_with "$work/root" "$check_log" "$config" ftp "$plain" ftp "$fixed,user=pu,pass=pp" ftp "$users,users" \
    ftp "$default,default=127.0.0.2:$vs_port" ftp "$percent,sep=%" ftp "$masked,mask=127.0.0.1-127.0.0.3" \
    ftp "$default_fixed,default=127.0.0.2:$vs_port,user=pu,pass=pp" ftp "$tls,ssl" ||
    { echo "FAIL: services file" >&2; exit 1; }
for p in "$plain" "$fixed" "$users" "$default" "$percent" "$masked" "$default_fixed" "$tls"; do
    wait_listening "$p" 20 "$engine_pid" || { fail "the FTP proxy did not listen on $p"; finish; }
done
wait_listening "$vs_port" 10 || { fail "vsftpd did not start"; finish; }
for p in "$scripted" "$vs_forced" "$vs_optional" "$other_cert" "$refuse_prot"; do
    wait_listening "$p" 10 || { fail "a server did not start on $p"; finish; }
done
"$add_user" "$config" carol "pw 1" || fail "adding carol"

# --- curl: the login forms it can give (user and password of the URL), get and put, both modes.
# curl_form NAME PORT USER PASSWORD [CURL-ARGS]: 50 MiB down and up, passive and active.
curl_form() {
    local name=$1 port=$2 mode out userinfo
    # curl cuts -u at its first colon: the URL carries both, escaped.
    userinfo=$(python3 -c 'import sys, urllib.parse as u; print(u.quote(sys.argv[1], safe="") + ":" + u.quote(sys.argv[2], safe=""))' "$3" "$4")
    shift 4
    for mode in passive active; do
        local extra=()
        # A caller's own -P comes after and wins.
        [ "$mode" = active ] && extra=(-P 127.0.0.1)
        out="$work/got-$port-$mode"
        curl -sS --max-time 60 "${extra[@]}" "$@" "ftp://$userinfo@127.0.0.1:$port/big.bin" -o "$out" ||
            fail "curl $name $mode get"
        [ "$(sha256sum <"$out" | cut -d' ' -f1)" = "$want_big" ] || fail "curl $name $mode get: content differs"
        rm -f "$out"
        curl -sS --max-time 60 "${extra[@]}" "$@" -T "$work/ftp/big.bin" \
            "ftp://$userinfo@127.0.0.1:$port/pub/curl-$port-$mode.bin" || fail "curl $name $mode put"
        [ "$(sha256sum <"$work/ftp/pub/curl-$port-$mode.bin" | cut -d' ' -f1)" = "$want_big" ] ||
            fail "curl $name $mode put: content differs"
        rm -f "$work/ftp/pub/curl-$port-$mode.bin"
    done
}
curl_form "user@host:port" "$plain" "anonymous@127.0.0.2:$vs_port" x
curl_form "user@proxyuser@host with a fixed pair" "$fixed" "anonymous@pu@127.0.0.2:$vs_port" "x@pp"
curl_form "user@proxyuser@host with an engine user" "$users" "anonymous@carol@127.0.0.2:$vs_port" "x@pw 1"
curl_form "default server" "$default" anonymous x
# '%' separates; '@' is an ordinary character, and a blank may stand before the port.
curl_form "another separator" "$percent" "anonymous%127.0.0.2 $vs_port" "me@example.org"
# An active client on 127.0.0.3: its PORT names itself, which the proxy may connect to; vsftpd
# itself takes a PORT only to its client's own address.
curl_form "active client on 127.0.0.3" "$masked" "anonymous@127.0.0.2:$vs_port" x --interface 127.0.0.3 -P 127.0.0.3
out=$(printf 'USER anonymous\r\nPASS x\r\nPORT 127,0,0,3,19,137\r\nQUIT\r\n' |
    timeout 10 socat -t 3 - TCP:127.0.0.2:"$vs_port" | tr -d '\r')
grep -q "^500 Illegal PORT command" <<<"$out" || fail "vsftpd took a PORT to another host: $out"

# Data bytes count as the connection's (which books them to its user and the totals): a
# download's from the server and to the client, an upload's the other way.
sleep 1.5
logs="$work/root/Brackenfold/Data/Logs"
awk -F'\t' -v big=52428800 '$6 == "Traffic" && $7 >= big && $10 >= big' "$logs/FTP $plain.log" | grep -q . ||
    fail "a download's bytes were not counted"
awk -F'\t' -v big=52428800 '$6 == "Traffic" && $8 >= big && $9 >= big' "$logs/FTP $plain.log" | grep -q . ||
    fail "an upload's bytes were not counted"

# --- lftp: its proxy login types, get and put, both modes.
# lftp_form NAME PORT PROXY-USERINFO AUTH-TYPE [URL]
lftp_form() {
    local name=$1 port=$2 userinfo=$3 type=$4 url=${5:-ftp://anonymous:x@127.0.0.2:$vs_port} passive out
    for passive in on off; do
        out="$work/lftp-$port-$passive"
        timeout 90 lftp -c "set ftp:ssl-allow no; set net:max-retries 1; set net:timeout 20; \
            set ftp:proxy ftp://${userinfo}127.0.0.1:$port; set ftp:proxy-auth-type $type; \
            set ftp:passive-mode $passive; open $url; get big.bin -o $out; \
            put -O pub $work/ftp/big.bin -o lftp-$port-$passive.bin" >"$work/lftp.log" 2>&1 || fail "lftp $name passive $passive: $(tail -5 "$work/lftp.log")"
        [ "$(sha256sum <"$out" 2>/dev/null | cut -d' ' -f1)" = "$want_big" ] || fail "lftp $name passive $passive get"
        [ "$(sha256sum <"$work/ftp/pub/lftp-$port-$passive.bin" 2>/dev/null | cut -d' ' -f1)" = "$want_big" ] ||
            fail "lftp $name passive $passive put"
        rm -f "$out" "$work/ftp/pub/lftp-$port-$passive.bin"
    done
}
lftp_form "user@host:port" "$plain" "" user
lftp_form "joined with a fixed pair" "$fixed" "pu:pp@" joined
lftp_form "joined with an engine user" "$users" "carol:pw%201@" joined
lftp_form "OPEN after a proxy login" "$fixed" "pu:pp@" open
lftp_form "default server" "$default" "" user "ftp://anonymous:x@127.0.0.1:$default"

# --- SSL to servers: the client's side stays plain.
curl_form "implicit TLS, protected data forced" "$tls" "anonymous@127.0.0.2:$vs_forced" x
curl_form "implicit TLS, protected data optional" "$tls" "anonymous@127.0.0.2:$vs_optional" x
# tls_retr PORT: what a RETR through the TLS service from the scripted server on PORT delivers.
tls_retr() {
    PYTHONPATH="$here:$PYTHONPATH" python3 - "$tls" "$1" <<'PY'
import sys
from ftp_script import Session, passive_target
from script_client import connect, read_all
proxy, server = int(sys.argv[1]), sys.argv[2]
s = Session(proxy)
s.login("a@127.0.0.1:" + server)
host, port = passive_target(s.send("PASV"))
data = connect(port, host)
s.sock.sendall(b"RETR x\r\n")
print(repr(read_all(data)), s.reply()[-1], s.reply()[-1])
PY
}
out=$(tls_retr "$other_cert")
# The client gets nothing; the server may or may not have sent before the engine closed.
grep -q "^b'' 150 here" <<<"$out" || fail "a data connection showing another certificate: $out"
grep -q "another certificate than the control connection's" "$logs/FTP $tls.log" ||
    fail "the other certificate was not logged"
out=$(tls_retr "$refuse_prot")
[ "$out" = "b'scripted secret\\r\\n' 150 here 226 done" ] || fail "data after a refused PROT P: $out"

# --- Raw dialogues and hostile clients.
closed=$(free_port)
python3 "$here/ftp-dialogues.py" "$plain" "$fixed" "$default_fixed" "$vs_port" "$closed" "$scripted" \
    "$logs" "$want_small" || fail "raw dialogues"
kill -0 "$engine_pid" 2>/dev/null || fail "the engine ended"
# Every session has ended: what is left open are the listeners and the configuration port.
sleep 2
left=$(ss -tanH state established "( sport = :$plain or sport = :$fixed or sport = :$users or sport = :$default )" | wc -l)
[ "$left" -eq 0 ] || fail "$left control connections are still open"
finish
