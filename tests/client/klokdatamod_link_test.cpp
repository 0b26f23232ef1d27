/*
 * Tests the clock module's link monitoring against the fixture's fakes: the heartbeat probes for
 * the Mezo server and the gateway, how an answer becomes a link quality and a status report, how
 * missed answers lead to a logout, and where the audio gateway information connects the audio
 * stream. Tests fire a probe's timer tick directly through CheckAliveClientProbe and inject
 * received messages with Receive. They then read back the screen fake Scherm, the main window fake
 * Hoofd and the captured sent messages. Before each test the fixture logs in and registers clock
 * 7, then clears what was recorded, so assertions see only what the test itself causes.
 */
#include "klokdatamod_fixture.h"

#include "eventloop.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

using Strings = std::vector<std::string>;

// Every test starts logged in, with clock 7 known and buyer 42 shown, so the heartbeat and status
// paths are live from the first step.
class KlokLinkTest : public KlokTest {
protected:
    void SetUp() override
    {
        KlokTest::SetUp();
        Login();
        ClockInfo(7, "C7", "", "127.0.0.7");
        // A shown buyer number makes an answered heartbeat also send a "bst" report, as the second
        // test checks.
        Scherm.Buyer = 42;
        // Clearing after the login keeps the login's own screen calls and messages out of each
        // test's assertions.
        Scherm.Calls.clear();
        ClearSent();
    }

    // Runs one tick of the Mezo probe's interval timer by hand, so no test waits ten seconds; a
    // tick sends a new request and counts an unanswered earlier one as missed.
    void Heartbeat() { CheckAliveClientProbe::Heartbeat(Klok->ZARN_CheckAliveMezo); }

    void Answer(const std::string& Sender, int RequestID)
    {
        // The answer echoes the request number in its second field; the probe counts it only when
        // it comes from the probed peer and carries the current number.
        Receive(Sender, "rta", { OwnID, std::to_string(RequestID), "0" });
    }

    // The link state as the screen shows it.
    std::string Display() const
    {
        // Status text and colour are joined, e.g. "MISS 3 red", so one comparison checks both.
        return Scherm.Mezo.toStdString()
            + (Scherm.MezoColor == IKlokScherm::clRed ? " red" : " navy");
    }
};

TEST_F(KlokLinkTest, ALoginStartsHeartbeatsEveryTenSecondsWithoutAnAnswerTimeOut)
{
    // There is no answer timeout: a missing answer is only noticed at the next 10000 ms tick.
    EXPECT_EQ(Display(), "OK navy");
    EXPECT_TRUE(CheckAliveClientProbe::IntervalTimer(Klok->ZARN_CheckAliveMezo).isActive());
    EXPECT_EQ(CheckAliveClientProbe::IntervalTimer(Klok->ZARN_CheckAliveMezo).interval(), 10000);
    Heartbeat();
    const std::vector<SentMessage> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The first request after the login carries number 1 in its third field.
    EXPECT_EQ(sent[0].Trigger, "rtr");
    EXPECT_EQ(sent[0].Address, MezoAddress);
    // Own ID, an empty field, RequestID, 0, then the four statistics.
    EXPECT_EQ(sent[0].Fields, (Strings { OwnID, "", "1", "0", "0", "0", "0", "0" }));
}

TEST_F(KlokLinkTest, AnAnswerGivesTheQualityAndALinkStatusWhileABuyerNumberIsShown)
{
    // These clock settings set the quality thresholds to 20, 40 and 60 ms, so the 15 ms answer
    // below falls in the best class, 1.
    Receive("C7", "cst", { "C7", "7", "20", "40", "60", "" });
    // The quality is shown whether or not a buyer number is shown, but a "bst" report goes out
    // only while one is.
    for (const std::optional<int> buyer : { std::optional<int>(42), std::optional<int>() }) {
        SCOPED_TRACE(buyer ? "buyer shown" : "no buyer shown");
        Scherm.Buyer = buyer;
        Heartbeat();
        const int request = Klok->ZARN_CheckAliveMezo.RequestID();
        Clock.NowMs += 15;
        Scherm.Calls.clear();
        ClearSent();
        Answer(MezoID, request);
        EXPECT_EQ(Scherm.Calls, Strings { "ShowLinkQuality(1,1)" });
        const std::vector<SentMessage> sent = Sent();
        if (!buyer) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Trigger, "bst");
        EXPECT_EQ(sent[0].Address, MezoAddress);
        // Own ID, clock 7, buyer 42 and the clock's peer ID, then the 15 ms time twice and quality
        // 1 twice.
        EXPECT_EQ(sent[0].Fields, (Strings { OwnID, "7", "42", "C7", "15", "15", "1", "1" }));
    }
    EXPECT_TRUE(Klok->ZARN_CheckAliveMezo.Active()) << "the heartbeat goes on";
}

TEST_F(KlokLinkTest, MissedAnswersCountUpToALogoutAtTheFourth)
{
    // The first tick only sends request 1; nothing is missed yet.
    Heartbeat();
    std::vector<std::string> shown;
    // Each later tick finds the previous request unanswered; the third miss reaches the maximum of
    // 3 and turns the display red.
    for (int miss = 1; miss <= 3; ++miss) {
        Heartbeat();
        shown.push_back(Display());
    }
    EXPECT_EQ(shown, (Strings { "MISS 1 navy", "MISS 2 navy", "MISS 3 red" }));
    EXPECT_EQ(Scherm.CallsOf("ShowLinkLost").size(), 3u);
    EXPECT_TRUE(Hoofd.Calls.empty());

    ClearSent();
    // The fourth miss exceeds the maximum: the module logs out with "LU", tells the main window,
    // stops the run and sends no new request.
    Heartbeat();
    EXPECT_EQ(Hoofd.Calls, Strings { "LostConnection" });
    EXPECT_FALSE(Klok->Started());
    EXPECT_TRUE(SentOf("rtr").empty()) << "no request after the logout";
    EXPECT_EQ(SentOf("LU").size(), 1u);
}

TEST_F(KlokLinkTest, AFailingMissHandlerIsLoggedAndTheHeartbeatGoesOn)
{
    AttachLogTo(*Klok);
    // The screen fake throws from ShowLinkLost; the module logs the exception's text instead of
    // letting it stop the timer.
    Scherm.ThrowOnLinkLost = true;
    Heartbeat();
    Heartbeat();
    EXPECT_TRUE(LogHas("link display gone"));
    ClearSent();
    Heartbeat();
    EXPECT_EQ(SentOf("rtr").size(), 1u) << "the next heartbeat still goes out";
}

TEST_F(KlokLinkTest, AnAnswerAfterThreeMissesBringsOkBack)
{
    // Four ticks make three misses.
    for (int beat = 0; beat < 4; ++beat)
        Heartbeat();
    ASSERT_EQ(Display(), "MISS 3 red");
    // Answering the current request resets the count: of the next two ticks, only the second
    // counts a miss.
    Answer(MezoID, Klok->ZARN_CheckAliveMezo.RequestID());
    EXPECT_EQ(Display(), "OK navy");
    Heartbeat();
    Heartbeat();
    EXPECT_EQ(Display(), "MISS 1 navy") << "the count started again";
}

TEST_F(KlokLinkTest, AnAnswerFromAnotherPeerIsNotCountedForTheMezoLink)
{
    Heartbeat();
    const int request = Klok->ZARN_CheckAliveMezo.RequestID();
    Scherm.Calls.clear();
    ClearSent();
    // The request number fits, but the sender is a clock, so the Mezo probe records no time, shows
    // nothing and sends nothing.
    Answer("C7", request);
    EXPECT_EQ(Klok->ZARN_CheckAliveGateway.Missed(), 1);
    EXPECT_EQ(Klok->ZARN_CheckAliveMezo.LastTime(), 0);
    EXPECT_TRUE(Scherm.Calls.empty());
    EXPECT_TRUE(Sent().empty());
    Answer(MezoID, request);
    EXPECT_EQ(Scherm.Calls, Strings { "ShowLinkQuality(1,1)" });
}

TEST_F(KlokLinkTest, ClockSettingsSetTheThresholdsOfBothClients)
{
    // Settings from any clock, here clock 3 rather than the shown clock 7, set the thresholds of
    // both probes.
    Receive("C3", "cst", { "C3", "3", "100", "200", "300", "x" });
    for (TZARN_CheckAliveClient_V300* client :
        { &Klok->ZARN_CheckAliveMezo, &Klok->ZARN_CheckAliveGateway }) {
        EXPECT_EQ(client->GoodQualityTime(), 100);
        EXPECT_EQ(client->AverageQualityTime(), 200);
        EXPECT_EQ(client->BadQualityTime(), 300);
    }
    Heartbeat();
    // 250 ms lies above the average threshold 200 and below the bad one 300, so the class is 3.
    Clock.NowMs += 250;
    Answer(MezoID, Klok->ZARN_CheckAliveMezo.RequestID());
    EXPECT_EQ(Scherm.CallsOf("ShowLinkQuality").back(), "ShowLinkQuality(3,3)");
}

TEST_F(KlokLinkTest, TheGatewayHeartbeatGoesToTheShownClock)
{
    // The third ClockInfo argument gives clock 7's gateway address in internet mode, and showing
    // clock 7 makes the gateway probe target it.
    Settings->SetUseInternet(true);
    Create();
    Login();
    ClockInfo(7, "C7", "127.0.0.70");
    Scherm.Clock = 7;
    ClearSent();
    // The gateway probe is inactive after creation, so it is switched on here.
    Klok->ZARN_CheckAliveGateway.SetActive(true);
    CheckAliveClientProbe::Heartbeat(Klok->ZARN_CheckAliveGateway);
    const std::vector<SentMessage> sent = SentOf("rtr");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Address, "127.0.0.70");
    // Own ID, an empty field, RequestID, 0, then the four statistics.
    EXPECT_EQ(sent[0].Fields, (Strings { OwnID, "", "1", "0", "0", "0", "0", "0" }));

    // Its answer shows the gateway's figures and reports them to the Mezo server.
    Clock.NowMs += 30;
    Scherm.Calls.clear();
    ClearSent();
    // The new module's thresholds are all 0, so the 30 ms answer falls in the worst class, 4.
    Answer("C7", 1);
    EXPECT_EQ(Scherm.Calls, Strings { "ShowLinkQuality(4,4)" });
    const std::vector<SentMessage> status = SentOf("bst");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].Address, MezoAddress);
    EXPECT_EQ(status[0].Fields, (Strings { OwnID, "7", "42", "C7", "30", "30", "4", "4" }));
}

// The audio gateway information connects the audio stream to the address the
// mode names; the stream's registration datagram shows where it went.
TEST_F(KlokLinkTest, AudioGatewayInformationConnectsTheStreamWhereTheModeSays)
{
    // This socket stands for the audio gateway; its port is handed to the module in the "agi"
    // fields.
    QUdpSocket gateway;
    ASSERT_TRUE(gateway.bind(QHostAddress::LocalHost, 0));
    const std::string gatewayPort = std::to_string(gateway.localPort());
    // Binding and closing a socket yields a free port number to use as the stream's own port.
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const int localPort = probe.localPort();
    probe.close();

    struct Case {
        bool Internet;
        Strings Fields;
        int DefaultPort;
        bool Connected;
    };
    const std::string local = std::to_string(localPort);
    // Internet mode uses the gateway pair in fields 4 and 5 and takes field 3 as its own port, or
    // 0 when that port is out of range, as 70000 is. Without internet mode, the pair in fields 2
    // and 3 is used. An empty address or a port of 0, 65536 or -5 connects nothing.
    const std::vector<Case> cases = {
        { true, { "AG1", "7", "127.0.0.5", local, "127.0.0.1", gatewayPort, "0" }, localPort,
            true },
        { true, { "AG1", "7", "127.0.0.5", "70000", "127.0.0.1", gatewayPort, "0" }, 0, true },
        { true, { "AG1", "7", "127.0.0.1", gatewayPort, "", gatewayPort, "0" }, -1, false },
        { true, { "AG1", "7", "127.0.0.1", gatewayPort, "127.0.0.1", "0", "0" }, -1, false },
        { true, { "AG1", "7", "127.0.0.1", gatewayPort, "127.0.0.1", "65536", "0" }, -1, false },
        { false, { "AG1", "7", "127.0.0.1", "", "127.0.0.1", gatewayPort, "0" }, -1, false },
        { false, { "AG1", "7", "", gatewayPort, "127.0.0.1", gatewayPort, "0" }, -1, false },
        { false, { "AG1", "7", "127.0.0.1", "-5", "127.0.0.1", gatewayPort, "0" }, -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Internet) + " " + c.Fields[2] + ":" + c.Fields[3] + " "
            + c.Fields[4] + ":" + c.Fields[5]);
        Settings->SetUseInternet(c.Internet);
        Create();
        Login();
        // Setting -1 first shows whether a case leaves the default port untouched.
        Klok->UDPAudio.SetDefaultPort(-1);
        Receive("AG1", "agi", c.Fields);
        EXPECT_EQ(Klok->UDPAudio.DefaultPort(), c.DefaultPort);
        EXPECT_EQ(Klok->UDPAudio.Connected(), c.Connected);
        if (c.Connected) {
            QNetworkDatagram registration;
            bool registered = false;
            // Skips any other datagrams until the expected registration payload arrives at the
            // gateway socket.
            ProcessEventsUntil([&] {
                while (!registered && gateway.hasPendingDatagrams()) {
                    registration = gateway.receiveDatagram();
                    registered = registration.data()
                        == QByteArray("\x02"
                                      "BUYER7");
                }
                return registered;
            });
            ASSERT_TRUE(registered);
            // With a default port of 0 the system picks the sender port, so only a chosen one is
            // checked.
            if (c.DefaultPort != 0) {
                EXPECT_EQ(registration.senderPort(), c.DefaultPort);
            }
        }
        // Destroying the module releases its socket before the next case creates a new one.
        Klok.reset();
    }
}

TEST_F(KlokLinkTest, InTheAuctionsNetworkTheLocalAddressIsUsed)
{
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const int port = probe.localPort();
    probe.close();
    // The gateway's port is also the stream's own here: it registers with itself.
    Receive("AG1", "agi", { "AG1", "7", "127.0.0.1", std::to_string(port), "127.0.0.9", "9", "0" });
    EXPECT_EQ(Klok->UDPAudio.DefaultPort(), port);
    EXPECT_TRUE(Klok->UDPAudio.Connected());
}
