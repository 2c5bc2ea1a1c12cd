#!/usr/bin/env bash
# The SOCKS proxy under the host, on loopback:
# - curl through SOCKS 4, 4A, 5 and 5 with names, to python's http.server and to nginx: a small
#   page and 100 MiB arrive whole;
# - a fixed user name and password (SOCKS 5) and a SOCKS 4 user ID: the right ones pass, wrong
#   ones fail; the engine's users, added over the configuration port ($1 adds one): a user's name
#   and password pass for SOCKS 5, a wrong password fails, and a SOCKS 4 user ID passes only for a
#   user without a password;
# - the scripted clients of socks-client.py: reply codes, messages in pieces and merged, messages
#   that cannot be valid, while one relayed connection is served beside them;
# - BIND and UDP ASSOCIATE from the scripted clients of socks-commands.py, to a socat UDP echo.
set -uo pipefail
bin="$BUILD_BIN"
add_user="$1"
here="$(dirname "$0")"
source "$here/../../script-helpers.sh"
use_scratch
check_name="SOCKS proxy"
check_log="$work/engine.log"

mkdir -p "$work/www"
# nginx's workers run as another user when started by root.
chmod 755 "$work" "$work/www"
echo "small page" > "$work/www/small.html"
head -c $((100 * 1024 * 1024)) /dev/urandom > "$work/www/big.bin"
want_small=$(sha256sum < "$work/www/small.html")
want_big=$(sha256sum < "$work/www/big.bin")

origin=$(free_port)
(cd "$work/www" && exec python3 -m http.server --bind 127.0.0.1 "$origin" >/dev/null 2>&1) &
pids+=($!)
nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events {}
http {
    access_log off;
    client_body_temp_path $work/nginx;
    proxy_temp_path $work/nginx;
    fastcgi_temp_path $work/nginx;
    uwsgi_temp_path $work/nginx;
    scgi_temp_path $work/nginx;
    server { listen 127.0.0.1:$nginx_port; root $work/www; }
}
CONF
nginx -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
pids+=($!)
echo_port=$(free_port)
socat "TCP-LISTEN:$echo_port,bind=127.0.0.1,fork,reuseaddr" PIPE &
pids+=($!)
closed_port=$(free_port)
udp_echo=$(free_port)
socat "UDP4-RECVFROM:$udp_echo,bind=127.0.0.1,fork" PIPE &
pids+=($!)

plain=$(free_port)
fixed=$(free_port)
id=$(free_port)
users=$(free_port)
config=$(free_port)
start_engine_with "$work/state" "$check_log" "$config" socks "$plain" socks "$fixed:fixed:alice:s3cret" \
    socks "$id:id:bob" socks "$users:users" banned-site blocked.test ||
    { echo "FAIL: services file" >&2; exit 1; }
for port in "$plain" "$fixed" "$id" "$users"; do
    wait_listening "$port" 20 "$engine_pid" || { fail "the engine does not listen on $port"; finish; }
done
for port in "$origin" "$nginx_port" "$echo_port"; do
    wait_listening "$port" 20 || { fail "a peer did not start on $port"; finish; }
done

# fetch PROXY-ARGS URL: the sha256 of what curl got.
fetch() { curl -sS --max-time 60 "${@:1:$#-1}" "${@: -1}" | sha256sum; }
for server in "$origin" "$nginx_port"; do
    for way in --socks4 --socks4a --socks5 --socks5-hostname; do
        host=127.0.0.1
        [ "$way" = --socks4a ] || [ "$way" = --socks5-hostname ] && host=localhost
        [ "$(fetch "$way" "127.0.0.1:$plain" "http://$host:$server/small.html")" = "$want_small" ] ||
            fail "small page through $way to $server"
        [ "$(fetch "$way" "127.0.0.1:$plain" "http://$host:$server/big.bin")" = "$want_big" ] ||
            fail "100 MiB through $way to $server"
    done
done

# Credentials.
[ "$(fetch -x "socks5h://alice:s3cret@127.0.0.1:$fixed" "http://localhost:$origin/small.html")" = "$want_small" ] ||
    fail "the right pair"
curl -sS --max-time 10 -x "socks5h://alice:wrong@127.0.0.1:$fixed" "http://localhost:$origin/small.html" \
    >/dev/null 2>"$work/curl.err" && fail "a wrong password passed"
grep -qi "rejected" "$work/curl.err" || fail "a wrong password: $(cat "$work/curl.err")"
[ "$(fetch -x "socks4://bob@127.0.0.1:$id" "http://127.0.0.1:$origin/small.html")" = "$want_small" ] ||
    fail "the right SOCKS 4 user ID"
curl -sS --max-time 10 -x "socks4://Bob@127.0.0.1:$id" "http://127.0.0.1:$origin/small.html" \
    >/dev/null 2>&1 && fail "a wrong SOCKS 4 user ID passed"

# The engine's users.
"$add_user" "$config" carol "pw 1" || fail "adding carol"
"$add_user" "$config" dave "" || fail "adding dave"
[ "$(fetch -x "socks5h://carol:pw%201@127.0.0.1:$users" "http://localhost:$origin/small.html")" = "$want_small" ] ||
    fail "an engine user's name and password"
curl -sS --max-time 10 -x "socks5h://carol:pw@127.0.0.1:$users" "http://localhost:$origin/small.html" \
    >/dev/null 2>&1 && fail "an engine user with a wrong password passed"
[ "$(fetch -x "socks4://dave@127.0.0.1:$users" "http://127.0.0.1:$origin/small.html")" = "$want_small" ] ||
    fail "the SOCKS 4 user ID of a user without a password"
curl -sS --max-time 10 -x "socks4://carol@127.0.0.1:$users" "http://127.0.0.1:$origin/small.html" \
    >/dev/null 2>&1 && fail "the SOCKS 4 user ID of a user with a password passed"

python3 "$here/socks-client.py" "$plain" "$fixed" "$echo_port" "$closed_port" || fail "scripted clients"
python3 "$here/socks-commands.py" "$plain" "$udp_echo" || fail "BIND and UDP ASSOCIATE"
kill -0 "$engine_pid" 2>/dev/null || fail "the engine ended"
finish
