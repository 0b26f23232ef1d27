#pragma once

// This computer's IPv4 address as the login request carries it.

#include <QHostAddress>
#include <QList>

#include <string>

// The first IPv4 address the host name resolves to; else the first
// non-loopback IPv4 address of an interface that is up; else "127.0.0.1".
// Never fails.
std::string LocalIPv4Address();

// The choice itself, over the host name's addresses and the addresses of the
// interfaces that are up.
std::string ChooseLocalIPv4Address(
    const QList<QHostAddress>& HostNameAddresses, const QList<QHostAddress>& InterfaceAddresses);
