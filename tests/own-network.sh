#!/usr/bin/env bash
# Runs one test in a network of its own, so that nothing of the machine's network reaches it: a new
# network namespace with loopback and one LAN card (a veth pair with 198.51.100.2/24 and no route
# beyond it), and a new mount namespace where /etc/hosts names only localhost and /etc/resolv.conf
# names a resolver on loopback that nobody serves, so a look-up of any other name fails at once
# instead of waiting for the machine's DNS server. Ports are free there even beside a running
# engine, and tests run in parallel never meet on one.
# Usage: own-network.sh COMMAND [ARGS...]. As root the namespaces are made directly; otherwise in a
# user namespace where the test is root. Where neither can be made, the test is skipped (exit 77).
set -uo pipefail

if [ "${QUOBREL_OWN_NETWORK:-}" = 1 ]; then
    # Inside the new namespaces: set the network and the name files up, then become the test.
    set -e
    ip link set lo up
    ip link add lan0 type veth peer name lan1
    ip addr add 198.51.100.2/24 dev lan0
    ip link set lan0 up
    ip link set lan1 up
    files="$(mktemp -d)"
    printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$files/hosts"
    printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$files/resolv.conf"
    # Only the hosts line changes: user and group look-ups stay the machine's.
    sed -E 's/^hosts:.*/hosts: files dns/' /etc/nsswitch.conf >"$files/nsswitch.conf"
    for f in hosts resolv.conf nsswitch.conf; do mount --bind "$files/$f" "/etc/$f"; done
    # `ip netns add` in a test keeps its namespaces in this mount namespace's own /run/netns.
    mkdir -p /run/netns
    mount -t tmpfs -o size=1m netns-of-test /run/netns
    # X sockets of the test's own: a display of another test with the same number would otherwise be
    # reached through the shared socket folder.
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs -o size=1m,mode=1777 x11-of-test /tmp/.X11-unix
    unset QUOBREL_OWN_NETWORK
    set +e
    exec "$@"
fi

export QUOBREL_OWN_NETWORK=1
if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net --mount --propagation private "$0" "$@"
fi
if unshare --user --map-root-user --net --mount true 2>/dev/null; then
    exec unshare --user --map-root-user --net --mount --propagation private "$0" "$@"
fi
echo "SKIP: needs root or user namespaces to give the test a network of its own"
exit 77
