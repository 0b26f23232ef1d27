// volm3 auction from the outside: a buyer on the real dialect and
// communication engine library logs in, follows a clock and buys, while the
// auction's log says what it saw. Runs in a private network namespace (fixed
// ports, multicast).

#include "UnVOLM3DEFBuyer.h"
#include "base64.h"
#include "datasetstream.h"
#include "eventloop.h"
#include "toolrunner.h"
#include "zarnutil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Every wait in this file gives up after 15 seconds, and a timeout becomes a failed expectation
// rather than a hung test.
constexpr int WaitMs = 15000;
const std::string OwnID = "buyer7";
const std::string MezoID = "0101VE01";

// A quick auction: short pauses, the first lot with a rival at 2000.
QJsonObject QuickConfig(const char* Mode)
{
    // Only the second lot has the rival, so the first lot is left to the buyer and the second ends
    // with an agreement for buyer 204 at no more than 2000.
    const QJsonObject rival { { "buyerNumber", 204 }, { "price", 2000 } };
    // Clock 1 gets both lots and clock 2 gets only catalogue[0].
    const QJsonArray catalogue {
        QJsonObject { { "species", "Cod" }, { "vessel", "GG 215" }, { "size", "2" },
            { "weightKg", 30 }, { "boxes", 12 }, { "startPrice", 3000 }, { "minimumPrice", 500 },
            { "currencyCode", 10 }, { "setBack", false } },
        QJsonObject { { "species", "Haddock" }, { "vessel", "SD 402" }, { "size", "3" },
            { "weightKg", 30 }, { "boxes", 8 }, { "startPrice", 2500 }, { "minimumPrice", 400 },
            { "currencyCode", 10 }, { "setBack", true }, { "competitor", rival } },
    };
    // The three buyers cover the login outcomes the tests check: BUYER7 is accepted with limit 60
    // on clock 1, BLOCKED1 is refused with result 3, and LOCKED1 logs in but is reported locked.
    // The speeds are kept to a few hundred milliseconds so that lots and pauses finish well inside
    // WaitMs.
    return { { "mode", Mode },
        { "buyers",
            QJsonArray { QJsonObject { { "clusterId", "BUYER7" }, { "password", "secret" },
                             { "buyerNumber", 107 }, { "limit", 60 }, { "clock", 1 } },
                QJsonObject { { "clusterId", "BLOCKED1" }, { "password", "x" },
                    { "buyerNumber", 108 }, { "blocked", true } },
                QJsonObject { { "clusterId", "LOCKED1" }, { "password", "x" },
                    { "buyerNumber", 109 }, { "locked", true }, { "clock", 1 } } } },
        { "clocks",
            QJsonArray { QJsonObject { { "number", 1 }, { "clusterId", "KLOCK01" },
                             { "address", "127.0.0.3" }, { "auctionName", "Nord" },
                             { "catalogue", catalogue } },
                QJsonObject { { "number", 2 }, { "clusterId", "KLOCK02" },
                    { "address", "127.0.0.4" }, { "auctionName", "Syd" },
                    { "catalogue", QJsonArray { catalogue[0] } } } } },
        { "speeds",
            QJsonObject { { "upMs", 20 }, { "downMs", 30 }, { "priceChangeMs", 300 },
                { "agreementWindowMs", 800 }, { "pauseMs", 300 } } },
        { "competitors", QJsonObject { { "chance", 0 } } } };
}

// The auction process with its log lines as they come and a command input.
class AuctionProcess {
public:
    // Writes the configuration to a temporary file, starts the tool's auction command on it, and
    // runs the event loop until the process logs a "ready" line. If that wait fails, the process's
    // standard error is printed.
    explicit AuctionProcess(const QJsonObject& Config)
    {
        // m_dir is declared before m_process, so it is destroyed after it and the configuration
        // file outlives the process.
        const QString path = m_dir.filePath("auction.json");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(Config).toJson());
        file.close();
        m_process.setProgram(VOLM3_TOOL_PATH);
        m_process.setArguments({ "auction", "--config", path });
        // Only complete lines are read, and a partial line stays buffered until the next signal. A
        // line that is not a JSON object is stored as an empty object, which none of the matchers
        // here accept.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines.push_back(QJsonDocument::fromJson(m_process.readLine()).object());
        });
        // start() does not wait, and the "ready" line only arrives while WaitFor runs the event
        // loop.
        m_process.start();
        EXPECT_TRUE(WaitFor([](const QJsonObject& L) { return L["event"] == "ready"; }))
            << m_process.readAllStandardError().toStdString();
    }
    // Asks the process to end through its command input and kills it if it is still running after
    // 3 seconds.
    ~AuctionProcess()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

    // Commands are single lines on standard input, such as "logout", "drop BUYER7" or "heartbeats
    // off".
    void Command(const char* Line) { m_process.write(QByteArray(Line) + "\n"); }

    // Scans every line logged since the start, in arrival order. Nothing is consumed, so repeated
    // calls and waits see the same lines again.
    std::vector<QJsonObject> Lines(const std::function<bool(const QJsonObject&)>& Match) const
    {
        std::vector<QJsonObject> found;
        for (const auto& line : m_lines)
            if (Match(line))
                found.push_back(line);
        return found;
    }
    // Count is a running total from the start of the log, so Count 2 waits for the second matching
    // line overall, not for one more after the call.
    bool WaitFor(const std::function<bool(const QJsonObject&)>& Match, std::size_t Count = 1)
    {
        return ProcessEventsUntil([&] { return Lines(Match).size() >= Count; }, WaitMs);
    }
    // The returned matcher keeps the Name pointer, so Name must outlive it; the tests pass string
    // literals.
    static std::function<bool(const QJsonObject&)> Event(const char* Name)
    {
        return [Name](const QJsonObject& L) { return L["event"] == Name; };
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    std::vector<QJsonObject> m_lines;
};

struct Message {
    std::string Sender;
    std::string Trigger;
    std::vector<std::string> Fields;
    // at() throws std::out_of_range when the message has fewer than I + 1 fields, and Google Test
    // then reports the test as failed.
    int Integer(std::size_t I) const { return FieldToInteger(TVariant { Fields.at(I) }); }
};

// A buyer on the dialect and the real library, keeping every message it gets.
class Buyer {
public:
    // The dialect always starts under OwnID, even when Login later sends another ID. Every
    // dispatched message is kept with its fields turned into text, so tests can read numbers and
    // strings from the same record.
    Buyer()
    {
        m_dialect.Start(OwnID);
        m_dialect.OnMessageDispatch
            = [this](int, const std::string& Sender, const std::string&, int,
                  const std::string& Trigger, const TVariantArray& Data, bool&) {
                  Message m { Sender, Trigger, {} };
                  for (const auto& field : Data)
                      m.Fields.push_back(FieldToString(field));
                  m_messages.push_back(m);
              };
        // Only the peer name is kept, which is enough for the tests to check that a refused or
        // dropped login link names MezoID.
        m_dialect.OnDisconnected = [this](int, int, const std::string& Peer, const std::string&,
                                       int) { m_disconnected.push_back(Peer); };
    }

    TVOLM3DEFBuyer& Dialect() { return m_dialect; }
    const std::vector<std::string>& Disconnected() const { return m_disconnected; }

    // Registers the login server first so the request has a peer to go to. The tests expect field
    // 5 of the later "LgU" to name a gateway only when Internet is true.
    void Login(const std::string& Password, bool Internet, const std::string& ID = OwnID)
    {
        m_dialect.RegisterMezo(MezoID, "127.0.0.1");
        m_dialect.SendLoginRequest(MezoID, ID, Password, Internet, "127.0.0.1");
    }

    std::vector<Message> Received(const std::string& Trigger) const
    {
        std::vector<Message> found;
        for (const auto& m : m_messages)
            if (m.Trigger == Trigger)
                found.push_back(m);
        return found;
    }
    // The Count-th message with Trigger (1-based), after waiting for it.
    Message Await(const std::string& Trigger, std::size_t Count = 1)
    {
        // Runs the event loop until the Count-th message with Trigger has arrived. On timeout the
        // failure is recorded and an empty Message is returned, and any later at() call on it
        // throws. Count runs from the Buyer's creation, so calling Await("KB") twice returns the
        // same first message.
        EXPECT_TRUE(ProcessEventsUntil([&] { return Received(Trigger).size() >= Count; }, WaitMs))
            << "no " << Trigger;
        const auto found = Received(Trigger);
        return found.size() >= Count ? found[Count - 1] : Message {};
    }

private:
    TVOLM3DEFBuyer m_dialect;
    std::vector<Message> m_messages;
    std::vector<std::string> m_disconnected;
};

// The value of a named field in the first row of a base64 table, as text.
std::string FirstRowValue(const std::string& Base64, const std::string& Field)
{
    // Decodes the base64 text and reads it as a data-set stream, then looks up the field by name
    // in the first row.
    const TTableContent table = ReadDataSet(DecodeBase64(Base64));
    for (std::size_t i = 0; i < table.Fields().size(); ++i)
        if (table.Fields()[i].Name == Field && !table.Rows.empty()) {
            const TFieldValue v = table.ReadValue(table.Rows[0].Record, static_cast<int>(i));
            if (const auto* n = std::get_if<std::int64_t>(&v))
                return std::to_string(*n);
            if (const auto* s = std::get_if<std::string>(&v))
                return *s;
        }
    return "<none>";
}

// Logs in over the internet and follows clock 1 through the gateway.
void FollowThroughGateway(Buyer& Client)
{
    // Logs in over the internet, logs in again at the gateway named in the first "LgU", and
    // selects clock 1. Callers then read that clock's messages.
    Client.Login("secret", true);
    const Message info = Client.Await("LgU");
    // ASSERT in this void helper only returns from the helper. The calling test goes on and fails
    // at its next Await.
    ASSERT_EQ(info.Fields.at(5), "127.0.0.2") << "the gateway's address";
    // Field 7 holds the clock's cluster ID ("KLOCK01") and field 5 the gateway address, so the
    // gateway is registered under the clock's ID.
    Client.Dialect().RegisterGateway(info.Fields.at(7), info.Fields.at(5));
    Client.Dialect().SendGatewayLogin(info.Fields.at(7), OwnID);
    // The second "LgU" comes from the gateway itself, hence Count 2.
    const Message again = Client.Await("LgU", 2);
    EXPECT_EQ(again.Fields.at(5), "") << "the gateway names no gateway";
    // The last argument is true on this internet path and false in the local-network test.
    Client.Dialect().SendClockSwitch(MezoID, OwnID, 1, true);
}

} // namespace

// An unknown ID gives result 1, a wrong password 2 and a blocked buyer 3, and each refusal must
// drop the link without sending an "LgU". Then one login is accepted, and a second login with the
// same ID while the first is still connected gives 7.
TEST(Volm3Auction, LoginResultsFollowTheBuyerList)
{
    AuctionProcess auction(QuickConfig("internet"));
    struct Case {
        std::string ID, Password;
        int Result;
    };
    for (const Case& c : { Case { "nobody", "secret", 1 }, Case { OwnID, "wrong", 2 },
             Case { "BLOCKED1", "x", 3 } }) {
        // A fresh Buyer for each case keeps messages and disconnects from mixing between cases,
        // and it is destroyed at the end of the iteration.
        Buyer client;
        client.Login(c.Password, true, c.ID);
        EXPECT_EQ(client.Await("LA").Integer(0), c.Result) << c.ID;
        // A refused buyer's link is dropped: a named disconnect of the Mezo server.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !client.Disconnected().empty(); }, WaitMs));
        EXPECT_EQ(client.Disconnected().at(0), MezoID);
        EXPECT_TRUE(client.Received("LgU").empty());
    }
    // first stays connected to the end of the test, which is what makes the second login a
    // duplicate.
    Buyer first;
    first.Login("secret", true);
    const Message accepted = first.Await("LA");
    EXPECT_EQ(accepted.Integer(0), 0);
    // Field 1 is an address prefix, and the local-network test appends the clock number to it to
    // get the clock's group.
    EXPECT_EQ(accepted.Fields.at(1), "239.192.0.");
    EXPECT_EQ(accepted.Integer(4), 3000);
    EXPECT_EQ(accepted.Integer(5), 3000);
    Buyer second;
    second.Login("secret", true);
    EXPECT_EQ(second.Await("LA").Integer(0), 7) << "already logged in";
}

TEST(Volm3Auction, AcceptedLoginGetsClockSettingsAudioAndHeartbeatAnswers)
{
    AuctionProcess auction(QuickConfig("internet"));
    Buyer client;
    client.Login("secret", true);
    const Message info = client.Await("LgU");
    EXPECT_EQ(info.Integer(0), 1);
    EXPECT_EQ(info.Fields.at(7), "KLOCK01");
    // The three values are compared as one vector, so a failure shows all of them at once.
    const Message thresholds = client.Await("cst");
    EXPECT_EQ(
        (std::vector<int> { thresholds.Integer(2), thresholds.Integer(3), thresholds.Integer(4) }),
        (std::vector<int> { 100, 300, 1000 }));
    const Message audio = client.Await("agi");
    EXPECT_EQ(audio.Fields.at(4), "127.0.0.1");
    EXPECT_EQ(audio.Integer(5), 8011);

    // The request ID 41 comes back in field 1 of "rta".
    client.Dialect().SendRoundTripRequest(MezoID, OwnID, 41, 0, 0, 0, 0);
    EXPECT_EQ(client.Await("rta").Integer(1), 41);
    auction.Command("heartbeats off");
    // Waiting for the log's "heartbeats" line ensures the command took effect before request 42 is
    // sent; otherwise request 42 could still be answered.
    EXPECT_TRUE(auction.WaitFor(AuctionProcess::Event("heartbeats")));
    client.Dialect().SendRoundTripRequest(MezoID, OwnID, 42, 0, 0, 0, 0);
    EXPECT_TRUE(auction.WaitFor(AuctionProcess::Event("heartbeatUnanswered")));
    // This is counted after the auction logged request 42 as unanswered, so only the answer to 41
    // should be there.
    EXPECT_EQ(client.Received("rta").size(), 1u);
}

TEST(Volm3Auction, ForcedLogoutAndDroppedLink)
{
    AuctionProcess auction(QuickConfig("internet"));
    Buyer client;
    client.Login("secret", true);
    client.Await("LA");
    auction.Command("logout");
    const Message forced = client.Await("flo");
    EXPECT_EQ(forced.Fields.at(0), OwnID);
    // The drop closes the link itself, and the dialect reports it as a disconnect of MezoID.
    auction.Command("drop BUYER7");
    EXPECT_TRUE(ProcessEventsUntil([&] { return !client.Disconnected().empty(); }, WaitMs));
    EXPECT_EQ(client.Disconnected().at(0), MezoID);
}

TEST(Volm3Auction, InternetClockRunAgreesToTheFirstBuyAndLosesTheNextLotToARival)
{
    AuctionProcess auction(QuickConfig("internet"));
    Buyer client;
    FollowThroughGateway(client);
    // "LE" carries the buyer's ID, the buyer number 107 from the configuration and "T"; "BL"
    // carries the configured limit 60 in field 3.
    const Message data = client.Await("LE");
    EXPECT_EQ(data.Fields.at(0), OwnID);
    EXPECT_EQ(data.Integer(2), 107);
    EXPECT_EQ(data.Fields.at(3), "T") << "allowed";
    EXPECT_EQ(client.Await("BL").Integer(3), 60);
    EXPECT_EQ(client.Await("AO").Integer(0), 2) << "the other clock's offer";
    EXPECT_EQ(client.Await("agi", 2).Integer(1), 1)
        << "the clock's audio gateway again, as selecting the clock dropped the stream";

    // Lot tables arrive base64-encoded in field 1. "Description" joins species and size, so "Cod"
    // and "2" give "Cod 2". "Aantal" is the box count 12, and "AL" shows the following lot, the
    // haddock.
    const Message lot = client.Await("AG");
    EXPECT_EQ(FirstRowValue(lot.Fields.at(1), "Description"), "Cod 2");
    EXPECT_EQ(FirstRowValue(lot.Fields.at(1), "Aantal"), "12");
    EXPECT_EQ(FirstRowValue(client.Await("AL").Fields.at(1), "Description"), "Haddock 3");
    EXPECT_EQ(client.Await("dm").Fields.at(5), "20|30|10|10|3000");
    // "KS" starts clock 1 with the first lot's start price 3000 in field 2.
    const Message start = client.Await("KS");
    EXPECT_EQ((std::vector<int> { start.Integer(0), start.Integer(1), start.Integer(2) }),
        (std::vector<int> { 1, 10, 3000 }));

    // A price the clock never showed is refused; the price of the last "PC" is taken.
    client.Dialect().SendInitialBuyIntentionLocalBuyer("KLOCK01", 3900, 5, OwnID, 107, 1);
    // 3900 lies above the start price of 3000, and the auction logs this bid with verdict
    // "notShown".
    EXPECT_TRUE(auction.WaitFor(
        [](const QJsonObject& L) { return L["event"] == "bid" && L["verdict"] == "notShown"; }));
    // Await returns the first "PC" received, which is a price the clock did show.
    const int shown = client.Await("PC").Integer(1);
    client.Dialect().SendInitialBuyIntentionLocalBuyer("KLOCK01", shown, 5, OwnID, 107, 1);
    // The agreement carries clock 1, the bid price and buyer 107.
    const Message agreement = client.Await("KB");
    EXPECT_EQ(
        (std::vector<int> { agreement.Integer(0), agreement.Integer(1), agreement.Integer(2) }),
        (std::vector<int> { 1, shown, 107 }));
    EXPECT_EQ(FirstRowValue(client.Await("KT").Fields.at(1), "Buyer"), "107");

    // Lot 2: the rival buys at 2000; the no-more reply is recorded.
    const Message rival = client.Await("KB", 2);
    // The second "KB" is the rival's agreement on lot 2, at or below the rival's 2000.
    EXPECT_EQ(rival.Integer(2), 204);
    EXPECT_LE(rival.Integer(1), 2000);
    // A buy reply with both numbers 0 is logged with verdict "noMore".
    client.Dialect().SendBuyReply("KLOCK01", 0, 0, OwnID, 107, 1);
    EXPECT_TRUE(auction.WaitFor(
        [](const QJsonObject& L) { return L["event"] == "bid" && L["verdict"] == "noMore"; }));
    EXPECT_EQ(FirstRowValue(client.Await("KT", 2).Fields.at(1), "Buyer"), "204");
    // After lot 2 the non-repeating clock has no lots left, and "LV" carries 1.
    EXPECT_EQ(client.Await("LV").Integer(0), 1) << "end of the catalogue";
}

TEST(Volm3Auction, RepeatingClockStartsItsCatalogueAgainInsteadOfEnding)
{
    // QJson containers are returned by value, so the first clock is copied out, changed and
    // written back level by level. Setting "repeat" on the copy alone would leave config
    // unchanged.
    QJsonObject config = QuickConfig("internet");
    QJsonArray clocks = config["clocks"].toArray();
    QJsonObject first = clocks[0].toObject();
    first["repeat"] = true;
    clocks[0] = first;
    config["clocks"] = clocks;
    AuctionProcess auction(config);
    Buyer client;
    FollowThroughGateway(client);
    const int shown = client.Await("PC").Integer(1);
    client.Dialect().SendInitialBuyIntentionLocalBuyer("KLOCK01", shown, 5, OwnID, 107, 1);

    // On the last lot the next lots go round to the first.
    EXPECT_EQ(FirstRowValue(client.Await("AL", 2).Fields.at(1), "Description"), "Cod 2");
    // Once the catalogue has gone round, the auction logs lot 1 of clock 1 a second time; Count 2
    // waits for that second line.
    EXPECT_TRUE(auction.WaitFor(
        [](const QJsonObject& L) {
            return L["event"] == "lot" && L["clock"] == 1 && L["lot"] == 1;
        },
        2));
    EXPECT_EQ(FirstRowValue(client.Await("AG", 3).Fields.at(1), "Description"), "Cod 2");
    // With repeat set, no "LV" ever arrives.
    EXPECT_TRUE(client.Received("LV").empty());
}

TEST(Volm3Auction, LockedBuyerIsToldSoAndItsBuysAreRefused)
{
    AuctionProcess auction(QuickConfig("internet"));
    Buyer client;
    // LOCKED1 takes the same gateway path as FollowThroughGateway, but under its own ID and with
    // buyer number 109.
    client.Login("x", true, "LOCKED1");
    const Message info = client.Await("LgU");
    client.Dialect().RegisterGateway(info.Fields.at(7), info.Fields.at(5));
    client.Dialect().SendGatewayLogin(info.Fields.at(7), "LOCKED1");
    client.Await("LgU", 2);
    client.Dialect().SendClockSwitch(MezoID, "LOCKED1", 1, true);
    EXPECT_EQ(client.Await("LE").Fields.at(3), "F") << "not allowed";
    EXPECT_EQ(client.Await("BL").Fields.at(2), "T") << "locked";
    client.Await("KS");
    const int shown = client.Await("PC").Integer(1);
    client.Dialect().SendInitialBuyIntentionLocalBuyer("KLOCK01", shown, 5, "LOCKED1", 109, 1);
    // Even a bid at a shown price is refused with verdict "locked", and no "agreement" line has
    // been logged by then.
    EXPECT_TRUE(auction.WaitFor(
        [](const QJsonObject& L) { return L["event"] == "bid" && L["verdict"] == "locked"; }));
    EXPECT_TRUE(auction.Lines(AuctionProcess::Event("agreement")).empty());
}

TEST(Volm3Auction, LanClockMulticastsAndTakesBuysByMulticastAndUnicast)
{
    AuctionProcess auction(QuickConfig("lan"));
    Buyer client;
    // A local-network login: Internet is false, there is no gateway, and the clock is followed by
    // multicast.
    client.Login("secret", false);
    const Message login = client.Await("LA");
    EXPECT_EQ(login.Fields.at(3), "239.192.0.100") << "the admin group";
    const Message info = client.Await("LgU");
    EXPECT_EQ(info.Fields.at(5), "") << "no gateway in the local network";
    client.Dialect().RegisterClock("KLOCK01", info.Fields.at(4));
    client.Dialect().JoinMulticast("KLOCK01", 0, login.Fields.at(1) + "1");
    client.Dialect().SendClockSwitch(MezoID, OwnID, 1, false);
    EXPECT_EQ(client.Await("LE").Fields.at(0), OwnID);
    EXPECT_EQ(client.Await("KS").Integer(2), 3000);
    const int shown = client.Await("PC").Integer(1);
    client.Dialect().SendInitialBuyIntentionParlux("KLOCK01", shown, 9, OwnID, 107, 1);
    EXPECT_EQ(client.Await("KB").Integer(2), 107);
    // Await("KB") returns the same first "KB" again, this time checked for its sender.
    EXPECT_EQ(client.Await("KB").Sender, "KLOCK01") << "multicast from the clock's address";

    // After the rival's agreement on lot 2, a "BR" over unicast buys more at the price shown.
    EXPECT_EQ(client.Await("KB", 2).Integer(2), 204);
    // Waits for a "PC" newer than any received so far, so the price is one shown after the rival's
    // agreement.
    const int now = client.Await("PC", client.Received("PC").size() + 1).Integer(1);
    // The unicast "BR" is sent at that price, and the resulting third "KB" must carry the same
    // price and buyer 107.
    client.Dialect().SendBuyReply("KLOCK01", now, 3, OwnID, 107, 1);
    const Message more = client.Await("KB", 3);
    EXPECT_EQ(
        (std::vector<int> { more.Integer(1), more.Integer(2) }), (std::vector<int> { now, 107 }));
    // Sent three times, agreed once.
    EXPECT_EQ(
        auction
            .Lines([](const QJsonObject& L) { return L["event"] == "bid" && L["trigger"] == "BR"; })
            .size(),
        1u);
}

TEST(Volm3Auction, AudioGatewaySpeaksEachLot)
{
    AuctionProcess auction(QuickConfig("internet"));
    QUdpSocket listener;
    // Port 0 lets the system pick a free port, so the listener cannot clash with the auction's
    // fixed ports.
    ASSERT_TRUE(listener.bind(QHostAddress("127.0.0.1"), 0));
    // The datagram is sent from the bound socket to port 8011, the port that "agi" announces; the
    // count below relies on audio coming back to this socket.
    listener.writeDatagram(QByteArray("\x02"
                                      "BUYER7"),
        QHostAddress("127.0.0.1"), 8011);
    Buyer client;
    FollowThroughGateway(client);
    client.Await("KS");
    int audio = 0;
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            while (listener.hasPendingDatagrams()) {
                const QByteArray d = listener.receiveDatagram().data();
                // Only 66-byte datagrams whose first byte is 0x01 are counted, and the bool adds 0
                // or 1.
                audio += d.size() == 66 && d[0] == '\x01';
            }
            // 25 counted datagrams is what the existing comment calls a second of speech.
            return audio >= 25; // a second of speech
        },
        WaitMs))
        << audio << " audio datagrams";
}

TEST(Volm3Auction, ConfigurationDefaultsRoundTripAndBadValuesAreNamed)
{
    // --print-config writes the defaults as one JSON document and must exit with 0.
    const ToolResult defaults = RunTool({ "auction", "--print-config" });
    ASSERT_EQ(defaults.ExitCode, 0) << defaults.Err;
    const QJsonObject config
        = QJsonDocument::fromJson(QByteArray::fromStdString(defaults.Out)).object();
    EXPECT_EQ(config["mode"], "internet") << "safe on any desktop";
    EXPECT_EQ(config["mezo"].toObject()["port"], 8003);
    for (const auto& clock : config["clocks"].toArray())
        EXPECT_EQ(clock.toObject()["repeat"], true) << "the demo's auction keeps going";

    QTemporaryDir dir;
    struct Case {
        const char* Json;
        const char* Says;
    };
    // Each case pairs a bad configuration with text its error must contain. The cases cover an
    // unknown mode, wrong types, clock number 16, a buyer that is not an object and unparsable
    // JSON. They also cover out-of-range numbers such as 1e10, -3e9 and 4e9, a fraction, negative
    // values and ports above 65535.
    for (const Case& c : { Case { R"({"mode":"wan"})", "mode" },
             Case { R"({"speeds":{"downMs":"fast"}})", "speeds.downMs" },
             Case { R"({"clocks":[{"number":16}]})", "clocks" },
             Case { R"({"buyers":[7]})", "buyers[0]" }, Case { "{", "configuration" },
             Case { R"({"speeds":{"upMs":1e10}})", "speeds.upMs: out of range" },
             Case { R"({"speeds":{"downMs":-3e9}})", "speeds.downMs: out of range" },
             Case { R"({"competitors":{"buyerNumbers":[204,1.5]}})", "buyerNumbers[1]" },
             Case { R"({"competitors":{"buyerNumbers":[4e9]}})", "buyerNumbers[0]" },
             Case { R"({"speeds":{"pauseMs":-1}})", "pauseMs" },
             Case { R"({"speeds":{"agreementWindowMs":-1}})", "agreementWindowMs" },
             Case { R"({"mezo":{"port":65536}})", "mezo.port" },
             Case { R"({"gateway":{"port":-1}})", "gateway.port" },
             Case { R"({"audioGateway":{"public":{"port":70000}}})", "audioGateway.public.port" },
             Case { R"({"multicastPort":-8002})", "multicastPort" } }) {
        const QString path = dir.filePath("bad.json");
        QFile file(path);
        // Truncate makes each case fully replace the previous case's file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.Json);
        file.close();
        const ToolResult bad = RunTool({ "auction", "--config", path.toStdString() });
        // Every bad configuration must end with status 2.
        EXPECT_EQ(bad.ExitCode, 2) << c.Json;
        EXPECT_NE(bad.Err.find(c.Says), std::string::npos) << bad.Err;
    }
}
