/*
 * Tests the buyer dialect against a communication engine that records every call it gets. Start
 * declares three connections and a table of routes. Each route maps a trigger and a peer's
 * application type to a connection and marks whether it is scrambled. Registering a peer connects
 * it on the connections of its kind, and each send looks up a route by trigger and peer before
 * putting an exact fields text on the wire. Stop clears routes and identity but keeps peers.
 * Passwords are masked in the protocol log, and the buyer also runs without a usable engine
 * library.
 */
#include "dialect_fixture.h"

#include <tuple>

using Type = TZARNConnectionType;

namespace {

// One route reduced to the four values the tests compare; the defaulted == lets a whole table be
// compared with one EXPECT_EQ.
struct RouteRow {
    std::string Trigger;
    int ApplicationType;
    int ConnectionID;
    bool Scrambled;
    bool operator==(const RouteRow&) const = default;
};

// Copies the routes in index order, so a comparison checks their order as well as their content.
std::vector<RouteRow> RouteTable(const TZARNMessageRouteCollection& Routes)
{
    std::vector<RouteRow> rows;
    for (int i = 0; i < Routes.Count(); ++i) {
        const auto& item = Routes.Item(i);
        rows.push_back({ item.Trigger, item.ApplicationType, item.ConnectionID, item.Scrambled });
    }
    return rows;
}

// The fields text of a datagram: what stands between its header numbers and ETX.
std::string FieldsText(const std::string& Datagram, Type ConnectionType)
{
    // A unicast datagram carries three numbers between STX and the fields, other types carry two.
    // For the TCP logout body "0;0;12345678;T;0;" followed by ETX, two ';' are skipped and
    // "12345678;T;0;" is returned.
    int headerNumbers = ConnectionType == Type::Unicast ? 3 : 2;
    // Starts just past STX; each loop step below then moves past the next ';'.
    std::size_t p = Datagram.find(zarn::STX) + 1;
    while (headerNumbers-- > 0)
        p = Datagram.find(';', p) + 1;
    // The length runs up to ETX, so the fields keep their trailing ';'.
    return Datagram.substr(p, Datagram.find(zarn::ETX, p) - p);
}

} // namespace

TEST_F(DialectTest, StartDeclaresTheConnectionsAndTheRoutesInOrder)
{
    // The interface name must be set before Start, because every declared connection takes it as
    // its network adapter.
    Buyer->SetNetworkInterface("lo");
    Buyer->Start("abc12");
    // The master ID comes back upper-cased.
    EXPECT_EQ(Buyer->MasterNetworkID(), "ABC12");

    // AddConnection calls are collected in call order, so the expected list checks the order 0, 4,
    // 2 and not only the set.
    std::vector<std::pair<int, std::string>> declared;
    for (const auto& call : Comm->CallsOf("AddConnection"))
        declared.emplace_back(call.ConnectionID, call.Datagram);
    EXPECT_EQ(declared,
        (std::vector<std::pair<int, std::string>> {
            { 0, "MulticastGeneral" }, { 4, "TCPClient" }, { 2, "UnicastClient" } }));
    using Declared = std::tuple<Type, std::string, int, std::string, int, bool>;
    // at() throws for an ID that was never declared, which fails the test instead of reading an
    // empty entry.
    auto declaration = [&](int Id) {
        const TConnectionInfo& info = Comm->Connections.at(Id);
        return Declared { info.ConnectionType, info.NetworkAdapter, info.LocalPort, info.RemoteHost,
            info.RemotePort, info.AutoStart };
    };
    // The multicast connection uses 8002 locally and remotely. The TCP and unicast clients bind
    // local port 0 and reach 8003 and 8001. None of them has a remote host yet.
    EXPECT_EQ(declaration(0), (Declared { Type::Multicast, "lo", 8002, "", 8002, true }));
    EXPECT_EQ(declaration(4), (Declared { Type::TCPClient, "lo", 0, "", 8003, true }));
    EXPECT_EQ(declaration(2), (Declared { Type::Unicast, "lo", 0, "", 8001, true }));

    // There are 28 rows. One trigger may route differently per application type: "abi" goes to
    // connection 2 for type 3 and to 4 for type 1. Triggers are case-sensitive ("br" and "BR" are
    // separate rows), and the only scrambled row is "li" for type 0.
    const std::vector<RouteRow> routes = {
        { "abi", 3, 2, false },
        { "abi", 1, 4, false },
        { "KX", 1, 4, false },
        { "KX", 3, 2, false },
        { "bst", 0, 4, false },
        { "bi", 3, 0, false },
        { "bi", 1, 4, false },
        { "br", 1, 4, false },
        { "br", 3, 2, false },
        { "BR", 1, 4, false },
        { "BR", 3, 2, false },
        { "CA", 0, 4, false },
        { "clc", 0, 4, false },
        { "KW", 0, 4, false },
        { "gm", 0, 4, false },
        { "gm", 1, 4, false },
        { "KKU", 1, 4, false },
        { "KKM", 3, 0, false },
        { "LC", 1, 4, false },
        { "li", 1, 4, false },
        { "li", 0, 4, true },
        { "lo", 0, 4, false },
        { "LI", 0, 4, false },
        { "LU", 0, 4, false },
        { "ra", 3, 2, false },
        { "ra", 1, 4, false },
        { "rtr", 1, 4, false },
        { "rtr", 0, 4, false },
    };
    EXPECT_EQ(RouteTable(Buyer->Routes()), routes);
}

TEST_F(DialectTest, StartUpperCasesOnlyAsciiLetters)
{
    // Only a to z change; digits, '-', '_' and bytes above 0x7F stay as they are, and an empty ID
    // stays empty.
    for (const auto& [id, master] :
        std::vector<std::pair<std::string, std::string>> { { "abc12", "ABC12" },
            { "Kl-ok_9z", "KL-OK_9Z" }, { "\xE9t\xE9", "\xE9T\xE9" }, { "", "" } }) {
        // Start is called again on the same buyer each time, and each call replaces the master ID.
        Buyer->Start(id);
        EXPECT_EQ(Buyer->MasterNetworkID(), master) << id;
    }
}

TEST_F(DialectTest, StopClearsRoutesConnectionsAndIdentityAndASecondStartOnlyAppends)
{
    Buyer->Start("b1");
    Buyer->Start("b1");
    // The second Start appends another 28 routes instead of replacing the first ones.
    EXPECT_EQ(Buyer->Routes().Count(), 56);
    // Find returns the first match: row 20 from the first Start, not its duplicate at row 48.
    EXPECT_EQ(Buyer->Routes().Find("li", 0), &Buyer->Routes().Item(20));

    Buyer->RegisterMezo("MEZO1", "127.0.0.2");
    // Stop empties the routes, closes all connections once and clears the master ID, while
    // registered peers remain.
    Buyer->Stop();
    EXPECT_EQ(Buyer->Routes().Count(), 0);
    EXPECT_EQ(Comm->CallsOf("CloseAll").size(), 1u);
    EXPECT_EQ(Buyer->MasterNetworkID(), "");
    EXPECT_NE(Buyer->Users().FindByNetworkID("MEZO1"), nullptr) << "peers outlive Stop";

    Comm->Calls.clear();
    // The peer is still known, but with no routes left the logout sends nothing and only reports
    // an error.
    Buyer->SendLogout("MEZO1", "b1");
    EXPECT_TRUE(Comm->CallsOf("SendData").empty());
    EXPECT_EQ(Errors, (std::vector<std::string> { "No route found for message LU to MEZO1" }));
}

TEST_F(DialectTest, RegisteringConnectsANewPeerOnTheConnectionsOfItsKind)
{
    Buyer->Start("b1");
    struct Case {
        const char* Name;
        // A member-function pointer lets one loop drive all three register methods with the same
        // checks.
        void (TVOLM3DEFBuyer::*Register)(const std::string&, const std::string&);
        int ApplicationType;
        std::vector<int> Connections;
    };
    // Each kind connects on the connections its routes use: mezo (type 0) on 4, clock (type 3) on
    // the multicast 0 and unicast 2, gateway (type 1) on 4.
    const Case cases[] = {
        { "mezo", &TVOLM3DEFBuyer::RegisterMezo, 0, { 4 } },
        { "clock", &TVOLM3DEFBuyer::RegisterClock, 3, { 0, 2 } },
        { "gateway", &TVOLM3DEFBuyer::RegisterGateway, 1, { 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Calls are cleared before each registration so only its own ConnectPeer calls are
        // counted.
        Comm->Calls.clear();
        (Buyer.get()->*c.Register)(c.Name, "127.0.0.2");
        std::vector<int> connected;
        for (const auto& call : Comm->CallsOf("ConnectPeer")) {
            EXPECT_EQ(call.Address, "127.0.0.2");
            connected.push_back(call.ConnectionID);
        }
        EXPECT_EQ(connected, c.Connections);
        ASSERT_NE(Buyer->Users().FindByNetworkID(c.Name), nullptr);
        EXPECT_EQ(Buyer->Users().FindByNetworkID(c.Name)->ApplicationType, c.ApplicationType);

        // Registering the same name again must neither reconnect nor send anything.
        Comm->Calls.clear();
        (Buyer.get()->*c.Register)(c.Name, "127.0.0.2");
        EXPECT_TRUE(Comm->CallsOf("ConnectPeer").empty()) << "a known peer is not reconnected";
        EXPECT_TRUE(Comm->CallsOf("SendTo").empty());
    }
}

TEST_F(DialectTest, UnregisteringSaysFarewellOnTcpAndForgetsThePeer)
{
    Buyer->Start("b1");
    // Both unregister methods are applied to a gateway peer; each sends the same farewell on TCP
    // connection 4.
    for (auto unregister :
        { &TVOLM3DEFBuyer::UnregisterMezo, &TVOLM3DEFBuyer::UnregisterGateway }) {
        // The peer is registered again each round because the previous round removed it.
        Buyer->RegisterGateway("GW1", "127.0.0.3");
        Comm->Calls.clear();
        (Buyer.get()->*unregister)("GW1");
        const auto sends = Comm->CallsOf("SendData");
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].ConnectionID, 4);
        // The control message carries the upper-cased master ID "B1", not the "b1" given to Start.
        EXPECT_EQ(sends[0].Datagram, ComposeControlMessage("_UCO", "B1"));
        EXPECT_EQ(Buyer->Users().FindByNetworkID("GW1"), nullptr);
    }
    EXPECT_TRUE(Errors.empty());
}

// Sets up a started buyer with one peer of each kind and a multicast group for the clock. Calls
// are then cleared so each test sees only what it sends.
class OutgoingTest : public DialectTest {
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        Buyer->Start("12345678");
        Buyer->RegisterMezo("MEZO1", "127.0.0.2");
        Buyer->RegisterGateway("GW1", "127.0.0.3");
        Buyer->RegisterClock("KLOK1", "127.0.0.4");
        // The group address joined here is where KKM to KLOK1 is sent on connection 0.
        Buyer->JoinMulticast("KLOK1", 0, "239.1.2.3");
        Comm->Calls.clear();
    }
};

TEST_F(OutgoingTest, EveryRequestCarriesItsExactFieldsText)
{
    struct Case {
        const char* Trigger;
        std::function<void(TVOLM3DEFBuyer&)> Send;
        int Connection;
        std::string Address;
        std::string Fields;
    };
    const std::string id = "12345678";
    // Fields are compared exactly. For example, the login flag true becomes the seventh field "T",
    // 3000 is the application version set by the fixture, and an ID given in lower case ("abc12")
    // is sent unchanged. Round-trip and buy messages insert fields of their own: "41, 120, 95, 1,
    // 2" becomes ";;41;0;120;95;1;2;".
    const std::vector<Case> cases = {
        { "LI", [&](auto& b) { b.SendLoginRequest("MEZO1", id, "geheim", true, "127.0.0.1"); }, 4,
            "127.0.0.2", "F;12345678;3000;geheim;T;F;T;127.0.0.1;" },
        { "LI", [&](auto& b) { b.SendLoginRequest("MEZO1", "abc12", "", false, "127.0.1.1"); }, 4,
            "127.0.0.2", "F;abc12;3000;;T;F;F;127.0.1.1;" },
        { "LU", [&](auto& b) { b.SendLogout("MEZO1", id); }, 4, "127.0.0.2", "12345678;T;0;" },
        { "KW", [&](auto& b) { b.SendClockSwitch("MEZO1", id, 7, false); }, 4, "127.0.0.2",
            "12345678;0;7;F;" },
        { "KW", [&](auto& b) { b.SendClockSwitch("MEZO1", id, 15, true); }, 4, "127.0.0.2",
            "12345678;0;15;T;" },
        { "li", [&](auto& b) { b.SendGatewayLogin("GW1", id); }, 4, "127.0.0.3",
            "12345678;;2;3000;T;" },
        { "rtr", [&](auto& b) { b.SendRoundTripRequest("MEZO1", id, 41, 120, 95, 1, 2); }, 4,
            "127.0.0.2", "12345678;;41;0;120;95;1;2;" },
        { "rtr", [&](auto& b) { b.SendRoundTripRequest("GW1", id, 7, 0, 0, 4, 3); }, 4, "127.0.0.3",
            "12345678;;7;0;0;0;4;3;" },
        { "bst", [&](auto& b) { b.SendLinkStatus("MEZO1", id, 3, "1234", "KLOK1", 120, 95, 1, 2); },
            4, "127.0.0.2", "12345678;3;1234;KLOK1;120;95;1;2;" },
        { "bst", [&](auto& b) { b.SendLinkStatus("MEZO1", id, 0, "0", "", -1, 0, 4, 0); }, 4,
            "127.0.0.2", "12345678;0;0;;-1;0;4;0;" },
        { "KKU",
            [&](auto& b) { b.SendInitialBuyIntentionLocalBuyer("GW1", 125050, 42, id, 1234, 3); },
            4, "127.0.0.3", "125050;42;12345678;1234;3;;0;0;" },
        { "KKM", [&](auto& b) { b.SendInitialBuyIntentionParlux("KLOK1", 990, 1, id, 1234, 3); }, 0,
            "239.1.2.3", "990;1;12345678;1234;3;;0;0;" },
        { "BR", [&](auto& b) { b.SendBuyReply("KLOK1", 125050, 99, id, 1234, 3); }, 2, "127.0.0.4",
            "125050;99;12345678;1234;3;;0;0;" },
        { "BR", [&](auto& b) { b.SendBuyReply("GW1", 0, 0, id, 1234, 3); }, 4, "127.0.0.3",
            "0;0;12345678;1234;3;;0;0;" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fields);
        Comm->Calls.clear();
        c.Send(*Buyer);
        const auto sends = Comm->CallsOf("SendData");
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].ConnectionID, c.Connection);
        EXPECT_EQ(sends[0].Address, c.Address);
        EXPECT_EQ(DatagramTrigger(sends[0].Datagram), c.Trigger);
        // The connection type is looked up because it decides how many header numbers FieldsText
        // skips.
        const Type type = Comm->Connections.at(c.Connection).ConnectionType;
        EXPECT_EQ(FieldsText(sends[0].Datagram, type), c.Fields);
    }
    // gtest evaluates the streamed message only when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(OutgoingTest, LogoutIsByteExactOnTheWire)
{
    Buyer->SendLogout("MEZO1", "12345678");
    const std::string body = "0;0;12345678;T;0;\x03";
    // The checksum is computed over the whole body, ETX included, and is appended as one final
    // byte.
    const std::string expected = "\x01"
                                 "LU\x02"
        + body + std::string(1, static_cast<char>(MessageChecksum(body)));
    ASSERT_EQ(Comm->CallsOf("SendData").size(), 1u);
    EXPECT_EQ(Comm->CallsOf("SendData")[0].Datagram, expected);
}

TEST_F(OutgoingTest, BuyMessagesAndGatewayLoginLeaveByThePeersKind)
{
    struct Case {
        const char* Trigger;
        const char* Peer;
        int Connection; // -1: no route, nothing sent
        bool Queued;
    };
    // A buy reply to the clock leaves on unicast connection 2 and is the only case queued for
    // repeat. KKM reaches only the clock, on multicast 0. KKU and "li" reach only the gateway, on
    // TCP 4. Any other pair has no route.
    const Case cases[] = {
        { "BR", "KLOK1", 2, true },
        { "BR", "GW1", 4, false },
        { "KKM", "KLOK1", 0, false },
        { "KKM", "GW1", -1, false },
        { "KKU", "GW1", 4, false },
        { "KKU", "KLOK1", -1, false },
        { "li", "GW1", 4, false },
        { "li", "KLOK1", -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Trigger) + " to " + c.Peer);
        Comm->Calls.clear();
        Errors.clear();
        const std::string trigger = c.Trigger;
        if (trigger == "BR")
            Buyer->SendBuyReply(c.Peer, 100, 5, "b1", 12, 3);
        else if (trigger == "KKM")
            Buyer->SendInitialBuyIntentionParlux(c.Peer, 100, 5, "b1", 12, 3);
        else if (trigger == "KKU")
            Buyer->SendInitialBuyIntentionLocalBuyer(c.Peer, 100, 5, "b1", 12, 3);
        else
            Buyer->SendGatewayLogin(c.Peer, "b1");
        const auto sends = Comm->CallsOf("SendData");
        if (c.Connection < 0) {
            EXPECT_TRUE(sends.empty());
            EXPECT_EQ(Errors,
                (std::vector<std::string> {
                    "No route found for message " + trigger + " to " + c.Peer }));
        } else {
            ASSERT_EQ(sends.size(), 1u);
            EXPECT_EQ(sends[0].ConnectionID, c.Connection);
            // The first character of clear fields is the first field itself: '1' from the number
            // 100 in the buy messages, and 'b' from the ID "b1" in the gateway login.
            EXPECT_EQ(
                FieldsText(sends[0].Datagram, Comm->Connections.at(c.Connection).ConnectionType)
                    .front(),
                trigger == "li" ? 'b' : '1')
                << "sent in clear text";
        }
        EXPECT_EQ(Buyer->RepeatQueue().Count(), c.Queued ? 1 : 0);
        // Each sweep runs one second later on the test clock until the queue is empty, so the next
        // case starts with no pending repeat.
        while (Buyer->RepeatQueue().Count() > 0) {
            Clock.NowMs += 1000;
            Buyer->RepeatSweep();
        }
    }
}

TEST_F(OutgoingTest, GatewayLoginToTheLoginServerWouldBeScrambled)
{
    // "li" to a type-0 peer takes the scrambled route, so the fields start with ESC and unscramble
    // to the same text as a clear gateway login.
    Buyer->SendGatewayLogin("MEZO1", "12345678");
    const auto sends = Comm->CallsOf("SendData");
    ASSERT_EQ(sends.size(), 1u);
    const std::string fields = FieldsText(sends[0].Datagram, Type::TCPClient);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.front(), zarn::ESC);
    EXPECT_EQ(UnscrambleFields(fields), "12345678;;2;3000;T;");
}

TEST_F(OutgoingTest, PasswordsNeverReachTheProtocolLog)
{
    AttachLog();
    Buyer->SendLoginRequest("MEZO1", "12345678", "LoginSecret", false, "127.0.0.1");

    std::vector<std::string> received;
    // The handlers record the passwords they receive, to prove the masking only affects the log.
    Buyer->OnLoginResponseParluxTDL
        = [&](const std::string&, const std::string&, int, const std::string&, int,
              const std::string&, int, int, const std::string&, const std::string&,
              const std::string&, const std::string&,
              const std::string& WebPassword) { received.push_back(WebPassword); };
    Buyer->OnLoginResponse
        = [&](const std::string&, const std::string&, const std::string&, int, int, int,
              const std::string&, const std::string&, int, const std::string&,
              const std::string& FTPPassword, const std::string&, int, const std::string&,
              const std::string&, const std::string&, const std::string&,
              const std::string& WebPassword) {
              received.push_back(FTPPassword);
              received.push_back(WebPassword);
          };
    // The LA message has 11 fields, and its last one is passed on as the web password.
    Comm->RaiseDataIn(4, 1,
        Datagram(Type::TCPClient, "LA",
            { "0", "239.1", "8002", "239.1.0.1", "3000", "3000", "", "", "", "web",
                "WebSecretLA" }),
        "127.0.0.2", 8003);
    // The lr message needs 16 fields; index 8 is taken as the FTP password and index 15 as the web
    // password.
    std::vector<std::string> lr(16, "x");
    lr[8] = "FtpSecret";
    lr[15] = "WebSecretLr";
    Comm->RaiseDataIn(4, 1, Datagram(Type::TCPClient, "lr", lr), "127.0.0.2", 8003);

    EXPECT_EQ(received, (std::vector<std::string> { "WebSecretLA", "FtpSecret", "WebSecretLr" }));
    int masked = 0;
    for (const auto& line : Log->Lines) {
        for (const char* secret : { "LoginSecret", "WebSecretLA", "FtpSecret", "WebSecretLr" })
            EXPECT_EQ(line.Text.find(secret), std::string::npos) << line.Text;
        // The bool adds 1 for each log line that holds the mask.
        masked += line.Text.find("****") != std::string::npos;
    }
    EXPECT_EQ(masked, 3) << "one outgoing and two incoming lines";
}

TEST(DialectWithoutLibrary, StartsSendsAndDispatchesWithoutCrashing)
{
    // The path names a library that yields no engine, so CommEngine stays null.
    qputenv("ZARN_COMMENGINE", QByteArray(NOEXPORT_COMMENGINE_PATH));
    TVOLM3DEFBuyer buyer;
    ASSERT_EQ(buyer.CommEngine(), nullptr);
    std::vector<std::string> errors;
    buyer.OnError = [&](int, const std::string& Message) { errors.push_back(Message); };

    buyer.Start("b1");
    // The 28 routes are still built without an engine, yet the buy reply to the clock finds no
    // route, is reported and is not queued.
    EXPECT_EQ(buyer.Routes().Count(), 28);
    buyer.RegisterClock("KLOK1", "127.0.0.2");
    buyer.SendBuyReply("KLOK1", 100, 5, "b1", 12, 3);
    EXPECT_EQ(errors, (std::vector<std::string> { "No route found for message BR to KLOK1" }));
    EXPECT_EQ(buyer.RepeatQueue().Count(), 0);

    int price = 0;
    buyer.OnPriceChangeTDL
        = [&](const std::string&, const std::string&, int, int Price, int) { price = Price; };
    TVariantArray data = { std::string("1"), std::string("990") };
    // Incoming dispatch still works: the second data item, 990, reaches the handler as Price.
    buyer.DispatchMessage(0, "KLOK1", "127.0.0.2", 8002, "PC", data);
    EXPECT_EQ(price, 990);
    // Unregistering a clock through the gateway method, and stopping, must complete without an
    // engine.
    buyer.UnregisterGateway("KLOK1");
    buyer.Stop();
    EXPECT_EQ(buyer.Routes().Count(), 0);
}
