#!/bin/sh
# Runs a command inside a private network namespace with loopback up and a
# multicast route on it, so that fixed ports and multicast groups never touch
# a real network. 127.0.0.99 has no route there: the host that cannot be
# reached.
set -e
exec unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo && ip route add unreachable 127.0.0.99/32 table local && exec "$@"' in_netns "$@"
