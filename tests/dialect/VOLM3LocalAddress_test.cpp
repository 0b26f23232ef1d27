#include "VOLM3LocalAddress.h"

#include <gtest/gtest.h>

namespace {

// Builds an address list from Latin-1 text in the given order.
QList<QHostAddress> Addresses(std::initializer_list<const char*> Texts)
{
    QList<QHostAddress> list;
    for (const char* text : Texts)
        list << QHostAddress(QString::fromLatin1(text));
    return list;
}

} // namespace

TEST(LocalAddress, HostNameFirstThenUpInterfacesThenLoopback)
{
    struct Case {
        QList<QHostAddress> HostName;
        QList<QHostAddress> Interfaces;
        std::string Expected;
    };
    const Case cases[] = {
        { Addresses({ "192.0.2.10", "192.0.2.11" }), Addresses({ "198.51.100.1" }), "192.0.2.10" },
        { Addresses({ "2001:db8::1", "192.0.2.10" }), {}, "192.0.2.10" },
        { Addresses({ "127.0.1.1" }), Addresses({ "198.51.100.1" }), "127.0.1.1" },
        { Addresses({ "::ffff:192.0.2.12" }), {}, "192.0.2.12" },
        { {}, Addresses({ "fe80::1", "127.0.0.5", "198.51.100.1" }), "198.51.100.1" },
        { Addresses({ "2001:db8::1" }), Addresses({ "198.51.100.200" }), "198.51.100.200" },
        { {}, Addresses({ "fe80::1", "127.0.0.1" }), "127.0.0.1" },
        { {}, {}, "127.0.0.1" },
        { Addresses({ "255.254.0.9" }), {}, "255.254.0.9" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLocalIPv4Address(c.HostName, c.Interfaces), c.Expected);
}
