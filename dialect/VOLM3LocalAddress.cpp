/*
 * Picks the IPv4 address a login request carries and returns it as dotted text.
 * ChooseLocalIPv4Address holds the rule over two address lists, and LocalIPv4Address gathers those
 * lists from a host-name lookup and from the interfaces that are up.
 */
#include "VOLM3LocalAddress.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include <cstdio>
#include <optional>

namespace {

std::optional<quint32> AsIPv4(const QHostAddress& Address)
{
    // ok stays false for an address Qt can't express as IPv4, and that address then yields
    // nothing.
    bool ok = false;
    const quint32 value = Address.toIPv4Address(&ok);
    return ok ? std::optional<quint32>(value) : std::nullopt;
}

std::string DottedQuad(quint32 Address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (Address >> 24) & 0xFFu,
        (Address >> 16) & 0xFFu, (Address >> 8) & 0xFFu, Address & 0xFFu);
    return text;
}

QList<QHostAddress> AddressesOfUpInterfaces()
{
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& each : QNetworkInterface::allInterfaces()) {
        const auto flags = each.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : each.addressEntries())
            addresses << entry.ip();
    }
    return addresses;
}

} // namespace

std::string ChooseLocalIPv4Address(
    const QList<QHostAddress>& HostNameAddresses, const QList<QHostAddress>& InterfaceAddresses)
{
    // Host-name addresses are taken as they are, loopback included; only the interface list
    // filters out loopback.
    for (const QHostAddress& address : HostNameAddresses)
        if (const auto ipv4 = AsIPv4(address))
            return DottedQuad(*ipv4);
    for (const QHostAddress& address : InterfaceAddresses)
        if (const auto ipv4 = AsIPv4(address); ipv4 && !address.isLoopback())
            return DottedQuad(*ipv4);
    return "127.0.0.1";
}

std::string LocalIPv4Address()
{
    const QHostInfo host = QHostInfo::fromName(QHostInfo::localHostName());
    const QList<QHostAddress> named
        = host.error() == QHostInfo::NoError ? host.addresses() : QList<QHostAddress>();
    return ChooseLocalIPv4Address(named, AddressesOfUpInterfaces());
}
