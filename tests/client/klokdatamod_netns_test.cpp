// The clock module on the communication engine library against a scripted
// Mezo server and clock in their own process, on the auction's ports and
// multicast groups. Runs in a private network namespace.

#include "../commengine/peerprocess.h"
#include "eventloop.h"
#include "klokdatamod_fixture.h"

#include <QFile>
#include <QHostAddress>
#include <QThreadPool>
#include <QtEndian>

using Strings = std::vector<std::string>;

namespace {

// The multicast groups this namespace's loopback has joined, as the kernel
// lists them.
Strings JoinedGroups()
{
    QFile igmp("/proc/net/igmp");
    if (!igmp.open(QIODevice::ReadOnly))
        return {};
    Strings groups;
    for (const QByteArray& line : igmp.readAll().split('\n')) {
        const QByteArray field = line.trimmed().split('\t').value(0).split(' ').value(0);
        bool ok = false;
        const quint32 reversed = field.toUInt(&ok, 16);
        if (!ok || field.size() != 8)
            continue;
        groups.push_back(QHostAddress(qbswap(reversed)).toString().toStdString());
    }
    return groups;
}

bool Joined(const std::string& Group)
{
    const Strings groups = JoinedGroups();
    return std::find(groups.begin(), groups.end(), Group) != groups.end();
}

} // namespace

class KlokSocketTest : public KlokTest {
protected:
    void SetUp() override
    {
        if (!OnlyLoopbackUp())
            GTEST_SKIP() << "runs in a private network namespace only";
        KlokTest::SetUp();
        qputenv("ZARN_COMMENGINE", QByteArray(COMMENGINE_LIBRARY_PATH));
        Create();
        ASSERT_NE(Klok->VOLM3.CommEngine(), nullptr);
        Klok->ZARN_CheckAliveMezo.SetCheckAliveInterval(1);
    }

    void Login(TPeerProcess& Mezo, std::size_t Attempt)
    {
        Open();
        Klok->SendLoginRequest("geheim");
        ASSERT_TRUE(Mezo.WaitFor("message", Attempt, Trigger("LI"))) << Mezo.Stderr();
        ASSERT_TRUE(ProcessEventsUntil([this] { return Scherm.Mezo == "OK"; }));
    }
};

TEST_F(KlokSocketTest, ALoginFollowsTheClockOverTheNetworkAndEveryWayOutCloses)
{
    TPeerProcess mezo({});
    ASSERT_TRUE(mezo.WaitReady()) << mezo.Stderr();

    // The local address is looked up off this thread; a run closed meanwhile
    // sends no login request.
    Open();
    Klok->SendLoginRequest("geheim");
    EXPECT_FALSE(Klok->LoginAnswered());
    Klok->CloseMezoLink();
    QThreadPool::globalInstance()->waitForDone(10000);
    ProcessEventsFor(100);
    EXPECT_TRUE(mezo.Of("message", Trigger("LI")).empty());

    Login(mezo, 1);
    const Strings li = Fields(mezo.Of("message", Trigger("LI"))[0]);
    ASSERT_EQ(li.size(), 8u);
    EXPECT_EQ(li[1], OwnID);
    EXPECT_EQ(li[3], "geheim");
    EXPECT_EQ(
        QHostAddress(QString::fromStdString(li[7])).protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_TRUE(Klok->LoginAnswered());
    EXPECT_TRUE(Joined("224.4.0.100")) << "the admin group";

    // "LgU" registers clock 5, joins its group and announces the switch.
    ASSERT_TRUE(mezo.WaitFor("message", 1, Trigger("KW")));
    EXPECT_EQ(Fields(mezo.Of("message", Trigger("KW"))[0]), (Strings { OwnID, "0", "5", "F" }));
    EXPECT_TRUE(Joined("224.4.0.5"));
    EXPECT_EQ(Scherm.Clock, 5);
    EXPECT_EQ(Klok->ClockClusterID(5), "KLOK5");

    // The clock's price change arrives on its multicast group.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Scherm.CallsOf("PriceChange").empty(); }));
    EXPECT_EQ(Scherm.CallsOf("PriceChange"), Strings { "PriceChange(5,1234,10)" });

    // The heartbeat goes out and its answer is counted for the Mezo link.
    ASSERT_TRUE(mezo.WaitFor("message", 1, Trigger("rtr")));
    EXPECT_EQ(Fields(mezo.Of("message", Trigger("rtr"))[0]).at(2), "1");
    ASSERT_TRUE(ProcessEventsUntil([this] { return Klok->ZARN_CheckAliveMezo.ValidCount() > 0; }));
    EXPECT_EQ(Klok->ZARN_CheckAliveMezo.Missed(), 0);

    // Logout: "LU" to the server, the groups left.
    Klok->CloseMezoLink();
    ASSERT_TRUE(mezo.WaitFor("message", 1, Trigger("LU")));
    EXPECT_EQ(Fields(mezo.Of("message", Trigger("LU"))[0]).at(0), OwnID);
    EXPECT_FALSE(Joined("224.4.0.100"));
    EXPECT_FALSE(Joined("224.4.0.5"));
    EXPECT_TRUE(Hoofd.Calls.empty());

    // A second login, then the server's link drops.
    Scherm.Reset();
    Login(mezo, 2);
    mezo.Kill();
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Hoofd.Calls.empty(); }));
    EXPECT_EQ(Hoofd.Calls, Strings { "LostConnection" });
    EXPECT_FALSE(Klok->Started());
}
