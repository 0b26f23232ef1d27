#pragma once

// Moves the calling process into a network namespace of its own, with
// loopback up and a multicast route on it, so that a benchmark may bind the
// auction's fixed ports and join its groups. Needs root.

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline bool EnterPrivateNetwork(const char* Program)
{
    if (unshare(CLONE_NEWNET) != 0) {
        std::fprintf(
            stderr, "%s: no private network namespace: %s\n", Program, std::strerror(errno));
        return false;
    }
    return std::system("ip link set lo up && ip route add 224.0.0.0/4 dev lo") == 0;
}
