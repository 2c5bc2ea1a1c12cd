#!/usr/bin/env bash
# What the host prints when things go wrong: a state folder it cannot use and an empty QUOBREL_ROOT
# end it with exit 1 and one line giving the cause; ports it cannot have are reported with the
# service, the system's reason and (for the configuration port) the setting that moves it, and the
# engine runs on. Cases as another user run as "nobody" when this runs as root.
set -uo pipefail
source "$(dirname "$0")/../script-helpers.sh"
host="$BUILD_BIN/Brackenfold"
bfreg="$BUILD_BIN/bfreg"
use_scratch
HOME="$work/home"
mkdir -p "$HOME"
export HOME

base='HKEY_USERS\.DEFAULT\Software\Quobrel Software\Brackenfold'
# quiet_lan ROOT: no DNS relayed, streams proxied or DHCP served on this machine's own interfaces.
quiet_lan() {
    local flag
    for flag in AutoSetupProxies AutoSetupRTSP AutoSetupDHCP; do
        QUOBREL_ROOT="$1" "$bfreg" set "$base\\Settings" "$flag" 0 >/dev/null
    done
}
capability="ports below 1024 need root or the capability CAP_NET_BIND_SERVICE"
nothing_listens="Brackenfold: neither the configuration port nor any service could listen: is another engine using these ports?"

# The host's lines without their time stamps.
lines() { sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} //' "$1"; }

# refused ROOT LINE [COMMAND-PREFIX...]: the engine on ROOT exits 1 saying only LINE after its version.
refused() {
    local root="$1" line="$2" log="$work/refused.log" code
    shift 2
    # An engine that starts instead is stopped soon.
    timeout 10 env QUOBREL_ROOT="$root" "$@" "$host" 2>"$log"
    code=$?
    [ "$code" = 1 ] || fail "QUOBREL_ROOT=[$root]: exit $code"
    local said
    said="$(lines "$log" | grep -v '^Brackenfold engine version ')"
    ! grep -qvE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} ' "$log" || fail "QUOBREL_ROOT=[$root]: a line without its time: $(cat "$log")"
    [ "$said" = "$line" ] || fail "QUOBREL_ROOT=[$root]: wanted [$line], got [$(cat "$log")]"
}

# running LOG [COMMAND-PREFIX...]: starts the engine in the background until it accepts connections;
# sets $engine.
running() {
    local log="$1"
    shift
    : >"$log"
    "$@" "$host" 2>>"$log" &
    engine=$!
    pids+=("$engine")
    local deadline=$((SECONDS + 20))
    until grep -q "Accepting Connections" "$log"; do
        [ $SECONDS -lt $deadline ] && kill -0 "$engine" 2>/dev/null || {
            fail "engine did not start: $(cat "$log")"
            return 1
        }
        sleep 0.1
    done
}
stop() {
    kill -TERM "$engine"
    wait "$engine"
    local code=$?
    [ "$code" = 0 ] || fail "stop: exit $code"
}
has_line() {  # has_line LOG LINE
    lines "$1" | grep -qxF -- "$2" || fail "wanted the line [$2] in: $(cat "$1")"
}

# 1. State folders that cannot be made, and an empty QUOBREL_ROOT.
echo x >"$work/file"
refused "$work/file" "Brackenfold: cannot create folder $work/file/Brackenfold: Not a directory"
refused /proc/nope "Brackenfold: cannot create folder /proc/nope/Brackenfold: No such file or directory"
default_existed=$([ -e /var/lib/quobrel ] && echo yes)
refused "" "Brackenfold: QUOBREL_ROOT is set but empty: name a folder, or unset it for the default"
[ -n "$default_existed" ] || [ ! -e /var/lib/quobrel ] || fail "empty QUOBREL_ROOT made /var/lib/quobrel"
[ -z "$(ls -A "$HOME")" ] || fail "empty QUOBREL_ROOT wrote into the home folder: $(ls -A "$HOME")"

# 2. A port in use: the HTTP proxy's is reported with its cause and the engine runs on. Reports of
# code 0 are status lines, never errors.
root="$work/taken"
http=$(free_port)
config=$(free_port)
QUOBREL_ROOT="$root" "$bfreg" set "$base\\HTTP\\Setup" Port "$http"
QUOBREL_ROOT="$root" "$bfreg" set "$base\\Trevallo\\Setup" Port "$config"
quiet_lan "$root"
socat "TCP-LISTEN:$http,reuseaddr,fork" - </dev/null >/dev/null 2>&1 &
pids+=($!)
wait_listening "$http" || fail "no squatter on $http"
if running "$work/taken.log" env QUOBREL_ROOT="$root"; then
    stop
    has_line "$work/taken.log" \
        "error 3: WWW Proxy Server (CWWWProxy): Unable to create listen socket on port $http: Address already in use."
fi
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
wait 2>/dev/null
pids=()

# 2b. A second engine on another state folder whose every port the first holds: each port is reported
# with its cause (the configuration port with the setting that moves it), and since it can neither
# serve nor be configured it ends with exit 1 and a last line saying why, instead of running on idle.
first="$work/first" second="$work/second"
for root in "$first" "$second"; do
    QUOBREL_ROOT="$root" "$bfreg" set "$base\\HTTP\\Setup" Port "$http"
    QUOBREL_ROOT="$root" "$bfreg" set "$base\\Trevallo\\Setup" Port "$config"
    quiet_lan "$root"
done
if running "$work/first.log" env QUOBREL_ROOT="$first"; then
    log="$work/second.log"
    timeout 20 env QUOBREL_ROOT="$second" "$host" 2>"$log"
    code=$?
    [ "$code" = 1 ] || fail "second engine on taken ports: exit $code: $(cat "$log")"
    has_line "$log" \
        "error 3: WWW Proxy Server (CWWWProxy): Unable to create listen socket on port $http: Address already in use."
    has_line "$log" "error 3: Unable to create listen socket on port $config: Address already in use."
    warning="$(lines "$log" | grep "^error 3: Unable to open configuration listen socket")"
    [[ "$warning" == "error 3: Unable to open configuration listen socket on port $config. Brackenfold will continue to function, but will not be able to be configured using Brackenfold Trevallo. "*" using a different port number. Address already in use. The port is registry value \"Port\" of $base\\Trevallo\\Setup." ]] ||
        fail "configuration port warning: [$warning]"
    last="$(lines "$log" | tail -n 1)"
    [ "$last" = "$nothing_listens" ] || fail "second engine's last line: [$last]"
    stop
fi

# 3. A free start: the listeners' reports are status lines; until a login is set, every start says
# that anyone may configure the engine. The DHCP server names the card it serves.
root="$work/free"
QUOBREL_ROOT="$root" "$bfreg" set "$base\\HTTP\\Setup" Port "$http"
QUOBREL_ROOT="$root" "$bfreg" set "$base\\Trevallo\\Setup" Port "$config"
for flag in AutoSetupProxies AutoSetupRTSP; do QUOBREL_ROOT="$root" "$bfreg" set "$base\\Settings" "$flag" 0; done
open_login="status: The configuration port $config accepts any user ID and password until a login is set (Administration > Login in the configuration program)."
if running "$work/free.log" env QUOBREL_ROOT="$root"; then
    stop
    has_line "$work/free.log" "status: Listening on port $http."
    has_line "$work/free.log" "status: Listening on port $config."
    has_line "$work/free.log" "$open_login"
    has_line "$work/free.log" \
        "status: DHCP Server: Listening on port 67 on lan0, handing out addresses of 198.51.100.0/255.255.255.0."
    ! grep -q "error" "$work/free.log" || fail "errors on a free start: $(cat "$work/free.log")"
fi
QUOBREL_ROOT="$root" "$bfreg" set "$base\\Login" UserID admin
if running "$work/login.log" env QUOBREL_ROOT="$root"; then
    stop
    ! lines "$work/login.log" | grep -qF "accepts any user ID" || fail "warned with a login set: $(cat "$work/login.log")"
fi

# 4. Another user: a root-owned state folder it cannot write in, and ports below 1024.
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
    as_nobody=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
    chmod 755 "$work"
    mkdir -m 755 "$work/owned" "$work/owned-made" "$work/owned-made/Brackenfold" "$work/no-locks"
    mkdir -m 755 "$work/no-locks/Brackenfold"
    chown nobody "$work/no-locks/Brackenfold"
    refused "$work/owned" "Brackenfold: cannot create folder $work/owned/Brackenfold: Permission denied" \
        "${as_nobody[@]}"
    refused "$work/owned-made" \
        "Brackenfold: cannot write in folder $work/owned-made/Brackenfold: Permission denied" "${as_nobody[@]}"
    refused "$work/no-locks" "Brackenfold: cannot create folder $work/no-locks/locks: Permission denied" \
        "${as_nobody[@]}"

    root="$work/nobody"
    QUOBREL_ROOT="$root" "$bfreg" set "$base\\HTTP\\Setup" Port 80
    QUOBREL_ROOT="$root" "$bfreg" set "$base\\Trevallo\\Setup" Port 913
    quiet_lan "$root"
    chown -R nobody "$root"
    if [ "$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)" -le 80 ]; then
        echo "skipped: this machine lets every user bind ports below 1024"
    else
        # No port at all: the engine ends, after saying why for each.
        timeout 20 env QUOBREL_ROOT="$root" "${as_nobody[@]}" "$host" 2>"$work/nobody.log"
        code=$?
        [ "$code" = 1 ] || fail "nobody on ports below 1024: exit $code"
        has_line "$work/nobody.log" \
            "error 3: WWW Proxy Server (CWWWProxy): Unable to create listen socket on port 80: Permission denied; $capability."
        has_line "$work/nobody.log" "error 3: Unable to create listen socket on port 913: Permission denied; $capability."
        has_line "$work/nobody.log" "$nothing_listens"
    fi
else
    echo "skipped: the cases as another user need root, the user nobody and setpriv"
fi

if [ $failures -ne 0 ]; then
    exit 1
fi
echo "host errors: all checks passed"
