#!/usr/bin/env bash
# Password guessing from a LAN computer (a namespace joined by veth, with two addresses) is slowed:
# after a burst of wrong passwords the right one is refused from that address, with the page that
# says so, while the same user logs in from the computer's other address. The same for the
# password-change form and for the configuration port's login. Each refusal start is logged once.
# From the other address the forms still work: a password change, a logout, the new password.
# Usage: login-guessing.sh ADDUSER SCRAMBLE (programs: add a user through the configuration port;
# scramble a login password as the registry keeps it).
# Needs root for the namespace; exits 77 (skipped) without it.
set -uo pipefail
add_user="$1"
scramble="$2"
bin="$BUILD_BIN"
source "$(dirname "$0")/proxy-peers.sh"

use_scratch
check_name="login guessing" check_log="$work/root.log"
lan_netns || { echo "SKIP: needs root and network namespaces to stand in for a LAN computer"; exit 77; }
base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
mkdir -p "$work/root"
QUOBREL_ROOT="$work/root" "$bin/bfreg" set "$base\\HTTP\\Setup" AllowRemoteConfig 1
QUOBREL_ROOT="$work/root" "$bin/bfreg" set --text "$base\\Login" UserID test
QUOBREL_ROOT="$work/root" "$bin/bfreg" set --text "$base\\Login" Password "$("$scramble" test)"
start_engine "$work/root" "" || { fail "the engine's HTTP proxy did not listen on $engine_port"; finish; }
"$add_user" "$config_port" alice "right one" || fail "adding alice"
"$add_user" "$config_port" bob "bob's" || fail "adding bob"

for _ in $(seq 50); do
    in_netns curl -s -o /dev/null -m 1 "http://$lan_host_ip:$engine_port/" && break
    sleep 0.1
done

page=http://proxy.brackenfold.invalid
# post FROM PATH FIELDS: the Location of the answer to a form posted from address FROM.
post() {
    in_netns curl -s -o /dev/null -w '%{redirect_url}' -m 10 --interface "$1" -x "http://$lan_host_ip:$engine_port" \
        --data "$3&URL=http%3A%2F%2Fnext.invalid%2F" "$page$2"
}
# login_page FROM: what GET /login shows address FROM: "in" when its machine is logged in.
login_page() {
    in_netns curl -s -m 10 --interface "$1" -x "http://$lan_host_ip:$engine_port" "$page/login" |
        grep -q "successfully logged in" && echo in || echo out
}

# A burst of wrong passwords, then the right one, from the first address.
for i in $(seq 30); do post "$lan_ip" /login "UserID=alice&Password=wrong$i" >/dev/null; done
got=$(post "$lan_ip" /login "UserID=alice&Password=right+one")
[ "$got" = "$page/toomanylogins" ] || fail "the right password after the burst led to '$got'"
[ "$(login_page "$lan_ip")" = out ] || fail "the right password after the burst logged the machine in"
in_netns curl -s -m 10 --interface "$lan_ip" -x "http://$lan_host_ip:$engine_port" "$page/toomanylogins" |
    grep -q "Too many failed logins" || fail "no page telling of too many failed logins"
# The password-change form is refused as well, and changes nothing.
got=$(post "$lan_ip" /changepassword "UserID=alice&Password=right+one&NewPassword=new&Verification=new")
[ "$got" = "$page/toomanylogins" ] || fail "a password change after the burst led to '$got'"
# The same user from the computer's other address.
got=$(post "$lan_ip2" /login "UserID=alice&Password=right+one")
[ "$got" = "http://next.invalid/" ] || fail "the login from the other address led to '$got'"
[ "$(login_page "$lan_ip2")" = in ] || fail "the right password from the other address did not log in"
lines=$(grep -c "Logins from $lan_ip refused for a while" "$work/root.log")
[ "$lines" = 1 ] || fail "$lines log lines of the refusals' start, expected 1"

# The forms' other outcomes from the other address: a password change logs its user in; after a
# logout the old password is refused and the new one logs in.
got=$(post "$lan_ip2" /changepassword "UserID=bob&Password=bob%27s&NewPassword=fresh&Verification=fresh")
[ "$got" = "$page/passwordchanged" ] || fail "bob's password change led to '$got'"
[ "$(login_page "$lan_ip2")" = in ] || fail "the password change did not log the machine in"
in_netns curl -s -o /dev/null -m 10 --interface "$lan_ip2" -x "http://$lan_host_ip:$engine_port" "$page/logout"
[ "$(login_page "$lan_ip2")" = out ] || fail "the logout left the machine logged in"
post "$lan_ip2" /login "UserID=bob&Password=bob%27s" >/dev/null
[ "$(login_page "$lan_ip2")" = out ] || fail "bob's old password still logs in"
post "$lan_ip2" /login "UserID=bob&Password=fresh" >/dev/null
[ "$(login_page "$lan_ip2")" = in ] || fail "bob's new password does not log in"

# The configuration port: wrong passwords, then the right one, each pair answered by its reply.
cat >"$work/config.py" <<'PY'
import socket, struct, sys
source, host, port, right, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
def frame(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data
s = socket.create_connection((host, port), timeout=10, source_address=(source, 0))
data = b""
def reply():  # the text of the next login reply (36)
    global data
    while True:
        while len(data) < 4 or len(data) < 4 + struct.unpack("<I", data[:4])[0]:
            got = s.recv(4096)
            if not got:
                sys.exit("closed")
            data += got
        size = struct.unpack("<I", data[:4])[0]
        text, data = data[4:4 + size].rstrip(b"\0").decode(errors="replace"), data[4 + size:]
        if text.startswith("36 "):
            return text
for i in range(count):
    s.sendall(frame("42 test") + frame("43 wrong%d" % i))
    reply()
s.sendall(frame("42 test") + frame("43 " + right))
print("in" if reply().split()[3:4] == ["1"] else "out")  # "36 ID + AUTHORISED VERSION"
PY
right=$("$scramble" test)
got=$(in_netns python3 "$work/config.py" "$lan_ip" "$lan_host_ip" "$config_port" "$right" 30)
[ "$got" = out ] || fail "the configuration login after the burst: '$got'"
got=$(in_netns python3 "$work/config.py" "$lan_ip2" "$lan_host_ip" "$config_port" "$right" 0)
[ "$got" = in ] || fail "the configuration login from the other address: '$got'"
grep -q "Configuration logins from $lan_ip refused for a while" "$work/root.log" ||
    fail "no log line of the configuration logins' refusal"
kill -0 "$engine_pid" 2>/dev/null || fail "the engine died"
finish
