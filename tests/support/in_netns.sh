#!/bin/sh
# Runs a command inside a private network namespace with loopback up and a
# multicast route on it, so that fixed ports and multicast groups never touch
# a real network.
set -e
exec unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo && exec "$@"' in_netns "$@"
