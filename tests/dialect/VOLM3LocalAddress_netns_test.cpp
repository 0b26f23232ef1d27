// The real look-up, inside a private network namespace: whatever the host
// name resolves to there, the login gets a dotted IPv4 address.

#include "VOLM3LocalAddress.h"

#include <gtest/gtest.h>

TEST(LocalAddress, RealLookupAlwaysGivesAnIPv4Address)
{
    const std::string address = LocalIPv4Address();
    QHostAddress parsed;
    ASSERT_TRUE(parsed.setAddress(QString::fromStdString(address))) << address;
    EXPECT_EQ(parsed.protocol(), QAbstractSocket::IPv4Protocol) << address;
}
