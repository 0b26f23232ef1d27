/*
 * Drives the engine's peer handshake through the EngineTest fixture: Comm raises connects,
 * disconnects and incoming datagrams and records every call the engine makes back on it, and the
 * tests read those calls and the user table afterwards. The control triggers seen are _UCI
 * (greeting), _UCC (answer), _UCT (notice to an existing record on reconnection) and _UCO
 * (farewell). HandshakeTest turns the four connection callbacks into ConnectedEvent entries so
 * their order and arguments compare in one EXPECT, while Errors and the log from AttachLog capture
 * what the engine reports.
 */
#include "engine_fixture.h"

using Type = TZARNConnectionType;

namespace {

// One callback call; the defaulted == lets a whole list of them be compared with EXPECT_EQ.
struct ConnectedEvent {
    std::string Event;
    int ConnectionID;
    int ClientID;
    std::string NetworkID;
    std::string Address;
    int Port;
    bool operator==(const ConnectedEvent&) const = default;
};

} // namespace

class HandshakeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Builds one recorder per callback name; each captures this and the name, so all four
        // append to the same Events list in call order.
        auto record = [this](const char* Name) {
            return [this, Name](int Conn, int Client, const std::string& Id,
                       const std::string& Address, int Port) {
                Events.push_back({ Name, Conn, Client, Id, Address, Port });
            };
        };
        Engine->OnConnected = record("connected");
        Engine->OnDisconnected = record("disconnected");
        Engine->OnSocketConnected = record("socketConnected");
        Engine->OnSocketDisconnected = record("socketDisconnected");
    }

    // Returns the SendData and SendTo calls whose datagram carries the given trigger, in the order
    // made; ConnectPeer, DisconnectPeer and other operations are left out.
    std::vector<TStandInCommEngine::Call> Sent(const std::string& Trigger) const
    {
        std::vector<TStandInCommEngine::Call> result;
        for (const auto& call : Comm->Calls)
            if ((call.Operation == "SendData" || call.Operation == "SendTo")
                && DatagramTrigger(call.Datagram) == Trigger)
                result.push_back(call);
        return result;
    }

    std::vector<ConnectedEvent> Events;
};

TEST_F(HandshakeTest, GreetingNamesThePeerAndIsAnsweredWithUCC)
{
    // A _UCI from client 7 on Tcp; the peer's text ABC becomes the network ID ABC_8001 by adding
    // '_' and the sender's port.
    Comm->RaiseDataIn(Tcp, 7, ComposeControlMessage("_UCI", "ABC"), "127.0.0.2", 8001);

    EXPECT_EQ(Events,
        (std::vector<ConnectedEvent> { { "connected", Tcp, 7, "ABC_8001", "127.0.0.2", 8001 } }));
    const TZARNConnectedUserItem* user = Engine->Users().FindByNetworkID("ABC_8001");
    ASSERT_NE(user, nullptr);
    // Users created from a greeting get application type -1.
    EXPECT_EQ(user->ApplicationType, -1);
    ASSERT_EQ(user->Connections.size(), 1u);
    EXPECT_EQ(user->Connections[0].ClientID, 7);
    EXPECT_EQ(user->Connections[0].Port, 8001);

    const auto answers = Sent("_UCC");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].Operation, "SendData");
    EXPECT_EQ(answers[0].Address, "127.0.0.2");
    EXPECT_EQ(answers[0].Port, 8001);
    // The answer body is the client ID, the peer's address and BUYER1, the name the engine sends
    // for itself in these tests.
    EXPECT_EQ(answers[0].Datagram, ComposeControlMessage("_UCC", "7;127.0.0.2;BUYER1"));
}

TEST_F(HandshakeTest, ConnectedCallbackByKindOfPeerAndConnection)
{
    // An unnamed socket: only the socket event, no answer, no user.
    Comm->RaiseConnected(Tcp, 3, "?", "127.0.0.5", 40000);
    // On multicast a named peer is recorded but not answered.
    Comm->RaiseConnected(Multicast, 4, "K1", "127.0.0.2", 8002);
    // Client ID -1 is replaced by the peer's client number everywhere.
    AttachLog();
    // A connect names the peer as given, without the port suffix a greeting on data gets.
    Comm->RaiseConnected(Unicast, -1, "K2", "127.0.0.3", 8001);

    const int k2 = Engine->Users().FindByNetworkID("K2")->ClientNumber;
    EXPECT_EQ(Events,
        (std::vector<ConnectedEvent> { { "socketConnected", Tcp, 3, "?", "127.0.0.5", 40000 },
            { "connected", Multicast, 4, "K1", "127.0.0.2", 8002 },
            { "connected", Unicast, k2, "K2", "127.0.0.3", 8001 } }));
    // The '?' socket left no user behind and the multicast peer got one record but no _UCC; the
    // only answer goes to K2.
    EXPECT_EQ(Engine->Users().FindByAddress("127.0.0.5"), nullptr);
    EXPECT_EQ(Engine->Users().FindByNetworkID("K1")->Connections.size(), 1u);
    const auto answers = Sent("_UCC");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].Datagram,
        ComposeControlMessage("_UCC", std::to_string(k2) + ";127.0.0.3;BUYER1"));
    // AttachLog ran only before the unicast connect, so the kind 2 lines come from that connect
    // alone.
    const auto connectedLines = Log->OfKind(2);
    ASSERT_EQ(connectedLines.size(), 1u);
    EXPECT_EQ(connectedLines[0].Text, "Connected to 127.0.0.3:8001. NetworkID K2");
}

TEST_F(HandshakeTest, ReconnectionSendsUCTToTheExistingRecordsPortFirst)
{
    // K1's first record sits on port 8001.
    Comm->RaiseConnected(Unicast, 1, "K1", "127.0.0.2", 8001);
    Comm->Calls.clear();
    Comm->RaiseConnected(Unicast, 2, "K1", "127.0.0.2", 9001);

    ASSERT_GE(Comm->Calls.size(), 2u);
    // Before answering the new socket at 9001, the engine sends _UCT to the old record's port, its
    // body an empty field followed by BUYER1.
    EXPECT_EQ(DatagramTrigger(Comm->Calls[0].Datagram), "_UCT");
    EXPECT_EQ(Comm->Calls[0].Port, 8001);
    EXPECT_EQ(Comm->Calls[0].Datagram, ComposeControlMessage("_UCT", ";BUYER1"));
    EXPECT_EQ(DatagramTrigger(Comm->Calls[1].Datagram), "_UCC");
    EXPECT_EQ(Comm->Calls[1].Port, 9001);
    // The old record is kept; the reconnection adds a second one.
    EXPECT_EQ(Engine->Users().FindByNetworkID("K1")->Connections.size(), 2u);

    // A record with the default port gets the notice at the connection's remote port.
    Engine->RegisterApplication("K2", ClockType, "127.0.0.3");
    Engine->ConnectUser("K2", "127.0.0.3", Unicast);
    Comm->Calls.clear();
    Comm->RaiseConnected(Unicast, 5, "K2", "127.0.0.3", 9002);
    ASSERT_FALSE(Sent("_UCT").empty());
    EXPECT_EQ(Sent("_UCT")[0].Port, 8001);
}

TEST_F(HandshakeTest, UCCUpdatesTheNewestRecordAndResetsReceivedSerials)
{
    Engine->RegisterApplication("K1", ClockType, "127.0.0.2");
    Engine->ConnectUser("K1", "127.0.0.2", Unicast);
    TZARNConnectedUserItem& user = *Engine->Users().FindByNetworkID("K1");
    // Both records get a LastRec so the reset shows on each.
    user.Connections[0].LastRec = 40;
    // The second record on Unicast has client ID 9 and the default port -1.
    Engine->Users().AddUserConnection("K1", Unicast, 9, -1);
    user.Connections[1].LastRec = 41;

    Comm->RaiseDataIn(
        Unicast, 12, ComposeControlMessage("_UCC", "5;127.0.0.9;K1"), "127.0.0.2", 8765);
    // Only the newest record takes the new client ID 12, remote ID 5 from the body and sender port
    // 8765.
    EXPECT_EQ(user.Connections[1].ClientID, 12);
    EXPECT_EQ(user.Connections[1].RemoteID, 5);
    EXPECT_EQ(user.Connections[1].Port, 8765);
    EXPECT_EQ(user.Connections[0].LastRec, -1);
    EXPECT_EQ(user.Connections[1].LastRec, -1);
    EXPECT_EQ(user.Connections[0].Port, -1);
    // A _UCC fires none of the connection callbacks.
    EXPECT_TRUE(Events.empty());
}

TEST_F(HandshakeTest, FarewellAndDisconnects)
{
    Comm->RaiseConnected(Unicast, 1, "K1", "127.0.0.2", 8001);
    // A farewell naming an unknown peer is ignored: no event follows.
    Comm->RaiseDataIn(Unicast, 1, ComposeControlMessage("_UCO", "NOBODY"), "127.0.0.99", 8001);
    // K1's farewell raises disconnected; its record is still there until the socket goes.
    Comm->RaiseDataIn(Unicast, 1, ComposeControlMessage("_UCO", "K1"), "127.0.0.2", 8001);
    // The socket disconnect is raised with '?', yet its event names K1; the unknown Tcp socket
    // keeps '?'.
    Comm->RaiseDisconnected(Unicast, 1, "?", "127.0.0.2", 8001);
    Comm->RaiseDisconnected(Tcp, 3, "?", "127.0.0.7", 1234);

    EXPECT_EQ(Events,
        (std::vector<ConnectedEvent> { { "connected", Unicast, 1, "K1", "127.0.0.2", 8001 },
            { "disconnected", Unicast, 1, "K1", "127.0.0.2", 8001 },
            { "socketDisconnected", Unicast, 1, "K1", "127.0.0.2", 8001 },
            { "socketDisconnected", Tcp, 3, "?", "127.0.0.7", 1234 } }));
    const TZARNConnectedUserItem* user = Engine->Users().FindByNetworkID("K1");
    ASSERT_NE(user, nullptr) << "disconnects keep the peer";
    EXPECT_TRUE(user->Connections.empty()) << "the socket disconnect removed the record";
}

TEST_F(HandshakeTest, ConnectUserGreetsOnceAndOnlyResetsTheSerialTheSecondTime)
{
    AttachLog();
    // An unregistered ID makes no call at all.
    Engine->ConnectUser("UNKNOWN", "127.0.0.9", Unicast);
    EXPECT_TRUE(Comm->Calls.empty());

    // RegisterApplication returns true for a new user and false for a known one, which it updates
    // instead.
    EXPECT_TRUE(Engine->RegisterApplication("K1", ClockType, "127.0.0.2"));
    EXPECT_FALSE(Engine->RegisterApplication("K1", ClockType, "127.0.0.2"));
    // The multicast connect and the first unicast connect each call ConnectPeer; the repeated
    // unicast connect does not, but sets LastReceived back to -1.
    Engine->ConnectUser("K1", "127.0.0.2", Multicast);
    Engine->ConnectUser("K1", "127.0.0.2", Unicast);
    Engine->Users().FindByNetworkID("K1")->SetLastReceived(Unicast, 30);
    Engine->ConnectUser("K1", "127.0.0.2", Unicast);

    EXPECT_EQ(Comm->CallsOf("ConnectPeer").size(), 2u);
    const auto greetings = Sent("_UCI");
    ASSERT_EQ(greetings.size(), 1u) << "no greeting on multicast, none the second time";
    // The greeting goes out with SendTo on the unicast connection and carries only the engine's
    // own name.
    EXPECT_EQ(greetings[0].Operation, "SendTo");
    EXPECT_EQ(greetings[0].ConnectionID, Unicast);
    EXPECT_EQ(greetings[0].Datagram, ComposeControlMessage("_UCI", "BUYER1"));
    EXPECT_EQ(Engine->Users().FindByNetworkID("K1")->LastReceived(Unicast), -1);
    EXPECT_EQ(Engine->Users().FindByNetworkID("K1")->Connections.size(), 2u);

    std::vector<std::string> texts;
    // Drops the CONUSER and kind 1 lines; each registration logs twice, first the plain name, then
    // AddUser or UpdateUser with the address.
    for (const auto& line : Log->Lines)
        if (line.Address != "CONUSER" && line.Kind != 1)
            texts.push_back(line.Address + " " + line.Text);
    EXPECT_EQ(texts,
        (std::vector<std::string> {
            "127.0.0.2 REGISTER APPLICATION: K1 (type=3)",
            "127.0.0.2 REGISTER APPLICATION: AddUserK1/127.0.0.2 (type=3)",
            "127.0.0.2 REGISTER APPLICATION: K1 (type=3)",
            "127.0.0.2 REGISTER APPLICATION: UpdateUserK1/127.0.0.2 (type=3)",
            "CONNECT Connect to user K1 [127.0.0.2]",
            "CONNECT Connect to user K1 [127.0.0.2]",
        }));
}

TEST_F(HandshakeTest, DisconnectUser)
{
    // AddClock registers K1 with a unicast record; setting its port lets the farewell target be
    // told apart.
    AddClock("K1", "127.0.0.2");
    Engine->Users().FindByNetworkID("K1")->FindConnection(Unicast)->Port = 8123;
    Comm->Calls.clear();

    // On multicast no farewell is sent, the engine is not called and the record stays.
    Engine->DisconnectUser("K1", Multicast);
    EXPECT_TRUE(Comm->Calls.empty()) << "multicast: no farewell, no engine call";
    EXPECT_EQ(Engine->Users().FindByNetworkID("K1")->Connections.size(), 1u);

    // On unicast a _UCO goes to the record's port, Comm is asked to drop that address and port,
    // and the record is removed.
    Engine->DisconnectUser("K1", Unicast);
    const auto farewells = Sent("_UCO");
    ASSERT_EQ(farewells.size(), 1u);
    EXPECT_EQ(farewells[0].Port, 8123);
    const auto drops = Comm->CallsOf("DisconnectPeer");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(std::make_tuple(drops[0].ConnectionID, drops[0].Address, drops[0].Port),
        std::make_tuple(Unicast, std::string("127.0.0.2"), 8123));
    EXPECT_TRUE(Engine->Users().FindByNetworkID("K1")->Connections.empty());

    // A record with the default port is dropped without asking the engine.
    Engine->RegisterApplication("MEZO", MezoType, "127.0.0.3");
    // Connecting MEZO on Tcp leaves a record with the default port.
    Engine->ConnectUser("MEZO", "127.0.0.3", Tcp);
    Comm->Calls.clear();
    Engine->DisconnectUser("MEZO", Tcp);
    EXPECT_EQ(Sent("_UCO").size(), 1u);
    // The farewell goes to 8003 instead, and with no known port Comm is not asked to disconnect.
    EXPECT_EQ(Sent("_UCO")[0].Port, 8003);
    EXPECT_TRUE(Comm->CallsOf("DisconnectPeer").empty());

    // An unknown peer: the farewell cannot be addressed.
    Errors.clear();
    Engine->DisconnectUser("NOBODY", Tcp);
    // Each lookup failure gives two error lines, the connection ID printed as a number (4 for Tcp
    // here).
    EXPECT_EQ(Errors,
        (std::vector<std::string> { "0 Lookup user info error: Conn=4 NetworkID=NOBODY",
            "0 Gebruiker informatie niet gevonden voor NOBODY ConnID=4" }));
}

TEST_F(HandshakeTest, SendToUserLookupErrors)
{
    Engine->RegisterApplication("K1", ClockType, "127.0.0.2");
    // K1 is registered but has no record on Unicast, so the send fails with both lookup lines,
    // this time naming the registered address.
    Engine->SendToUser(Unicast, "K1", "x");
    EXPECT_EQ(Errors,
        (std::vector<std::string> { "0 Lookup user info error: Conn=2 NetworkID=K1 IP=127.0.0.2",
            "0 Gebruiker informatie niet gevonden voor K1 ConnID=2" }));
    // GetUserAddress reads the registration alone and answers empty for an unknown ID.
    EXPECT_EQ(Engine->GetUserAddress("K1"), "127.0.0.2");
    EXPECT_EQ(Engine->GetUserAddress("K9"), "");
}

TEST_F(HandshakeTest, MulticastGroups)
{
    AttachLog();
    Engine->RegisterApplication("K1", ClockType, "127.0.0.2");
    Engine->RegisterApplication("K2", ClockType, "127.0.0.3");
    // -1 stands for the multicast connection: both joins call ConnectPeer on Multicast with the
    // group as address.
    Engine->JoinMulticast("K1", -1, "239.1.1.1");
    Engine->JoinMulticast("K1", Multicast, "239.1.1.2");
    // K2 may not join a group K1 holds; the error is reported and no ConnectPeer is made.
    Engine->JoinMulticast("K2", -1, "239.1.1.1");
    EXPECT_EQ(Errors,
        (std::vector<std::string> {
            "0 [K2] Adding multicast group 239.1.1.1 - already assigned for user K1" }));
    const auto joins = Comm->CallsOf("ConnectPeer");
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_EQ(std::make_tuple(joins[0].ConnectionID, joins[0].Address),
        std::make_tuple(Multicast, std::string("239.1.1.1")));

    // LeaveAllMulticast sends one LeaveGroup per assignment and clears all of K1's assignments.
    Engine->LeaveAllMulticast("K1");
    const auto leaves = Comm->CallsOf("LeaveGroup");
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].Address, "239.1.1.2") << "from the last assignment to the first";
    EXPECT_EQ(leaves[1].Address, "239.1.1.1");
    EXPECT_EQ(Engine->Users().GroupOf(Multicast, "K1"), "");

    std::vector<std::string> texts;
    // Kind 5 log lines carry the group as their address.
    for (const auto& line : Log->OfKind(5))
        if (line.Text.find("MULTICAST") != std::string::npos)
            texts.push_back(line.Address + " " + line.Text);
    EXPECT_EQ(texts,
        (std::vector<std::string> { "239.1.1.1 JOIN MULTICAST [239.1.1.1]",
            "239.1.1.2 JOIN MULTICAST [239.1.1.2]", "239.1.1.2 LEAVE MULTICAST [239.1.1.2]",
            "239.1.1.1 LEAVE MULTICAST [239.1.1.1]" }));

    // Without a multicast connection a join or leave on -1 does nothing.
    Engine->JoinMulticast("K2", Multicast, "239.1.1.4");
    // With Multicast gone from Comm's connections, -1 resolves to nothing.
    Comm->Connections.erase(Multicast);
    Comm->Calls.clear();
    const std::size_t lines = Log->Lines.size();
    Engine->JoinMulticast("K2", -1, "239.1.1.3");
    Engine->LeaveMulticast("K2", -1, "239.1.1.4");
    EXPECT_EQ(Comm->CallsOf("ConnectPeer").size() + Comm->CallsOf("LeaveGroup").size(), 0u);
    EXPECT_EQ(Log->Lines.size(), lines);
    // The leave did nothing, so K2 still holds 239.1.1.4.
    EXPECT_EQ(Engine->Users().GroupOf(Multicast, "K2"), "239.1.1.4");
}

TEST_F(HandshakeTest, UnregisterFreesTheClientNumberForTheNextPeer)
{
    Engine->RegisterApplication("A", ClockType, "127.0.0.2");
    Engine->RegisterApplication("B", ClockType, "127.0.0.3");
    // Unregistering removes A and frees client number 1, which C then gets instead of 3.
    Engine->UnregisterApplication("A");
    EXPECT_EQ(Engine->Users().FindByNetworkID("A"), nullptr);
    Engine->RegisterApplication("C", ClockType, "127.0.0.4");
    EXPECT_EQ(Engine->Users().FindByNetworkID("C")->ClientNumber, 1);
}

TEST_F(HandshakeTest, AFullUserTableRefusesNewPeersWithAnError)
{
    // Fills the table up to MaximumUsers; all share one address but have different IDs.
    for (int i = 0; i < MaximumUsers; ++i)
        Engine->RegisterApplication("P" + std::to_string(i), ClockType, "127.0.0.2");
    Comm->RaiseDataIn(Unicast, 1, ComposeControlMessage("_UCI", "FLOOD"), "127.0.0.9", 5000);
    EXPECT_TRUE(Events.empty());
    ASSERT_EQ(Errors.size(), 1u);
    // The greeting's ID FLOOD_5000 is refused with one error naming the limit; no event and no
    // _UCC follow.
    EXPECT_EQ(Errors[0], "0 [FLOOD_5000] User table full (4096 users)");
    EXPECT_TRUE(Sent("_UCC").empty());
}
