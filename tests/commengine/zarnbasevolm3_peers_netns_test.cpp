/*
 * Drives a TZARNBaseVOLM3 client against peer programs started with `listen`, each in its own
 * process, and checks the records on both sides. Before the client is built, SetUp points
 * ZARN_COMMENGINE at the built library. It then declares the multicast, TCP client and unicast
 * connections and routes every client callback into Events, Dispatched or Errors. Each test starts
 * its peers through Listen, registers and connects one of them, adds a route and sends. It then
 * pumps the event loop with ProcessEventsUntil while reading the peer's own records through
 * WaitFor and Of. TearDown requires Errors to be empty and every remaining peer to exit with
 * status 0.
 */
#include "peerprocess.h"

#include "eventloop.h"
#include "zarnbasevolm3.h"
#include "zarncodec.h"
#include "zarnutil.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// The client's message engine with its three connections as it declares
// them, on the built library, against `volm3 listen` peers in their own
// processes on the auction's ports. Runs in a private network namespace.

namespace {

// Connection IDs the fixture declares. The same numbers go to ConnectUser and Routes().Add, and
// they are compared with ConnectionID in recorded events.
enum : int { Multicast = 0, Unicast = 2, Tcp = 4 };
// Application types given to RegisterApplication and to Routes().Add.
enum : int { MezoType = 0, ClockType = 3 };

const std::string Group = "239.192.0.7";

// One client callback as recorded by SetUp. Kind is the callback's name and Port is the remote
// side's port.
struct TClientEvent {
    std::string Kind;
    int ConnectionID;
    int ClientID;
    std::string Text; // network ID or datagram
    std::string Address;
    int Port;
};

// One OnMessageDispatch call, with each variant field turned into a string by FieldToString so
// that tests can compare plain strings.
struct TDispatched {
    int ConnectionID;
    std::string NetworkID;
    std::string Address;
    std::string Trigger;
    std::vector<std::string> Fields;
};

// Peers owns each process so TearDown can terminate it. The returned raw pointer stays valid while
// the vector holds its unique_ptr, because growing the vector moves the pointers and not the
// processes.
TPeerProcess* Listen(std::vector<std::unique_ptr<TPeerProcess>>& Peers, const QStringList& Args)
{
    Peers.push_back(std::make_unique<TPeerProcess>(QStringList { "listen" } + Args));
    return Peers.back().get();
}

} // namespace

class ClientAgainstPeerProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping before Client exists matters: TearDown returns at once on a null Client, so a
        // skipped test checks no errors and stops no peers.
        if (!OnlyLoopbackUp())
            GTEST_SKIP() << "runs in a private network namespace only";
        // The variable has to be set before TZARNBaseVOLM3 is constructed, because the next line
        // already expects a loaded CommEngine.
        qputenv("ZARN_COMMENGINE", QByteArray(COMMENGINE_LIBRARY_PATH));
        Client = std::make_unique<TZARNBaseVOLM3>();
        ASSERT_NE(Client->CommEngine(), nullptr);
        Client->SetMasterNetworkID("BUYER1");
        // record returns a handler bound to a fixed Kind, so all six connection callbacks share
        // one recorder and land in Events in arrival order.
        auto record = [this](const char* Kind) {
            return [this, Kind](int ID, int ClientID, const std::string& Text,
                       const std::string& Address, int Port) {
                Events.push_back({ Kind, ID, ClientID, Text, Address, Port });
            };
        };
        Client->OnConnected = record("connected");
        Client->OnDisconnected = record("disconnected");
        Client->OnSocketConnected = record("socketConnected");
        Client->OnSocketDisconnected = record("socketDisconnected");
        Client->OnDataIn = record("dataIn");
        Client->OnDataOut = record("dataOut");
        // Code and message are joined into one string so TearDown can print the first error when
        // Errors is not empty.
        Client->OnError = [this](int Code, const std::string& Message) {
            Errors.push_back(std::to_string(Code) + " " + Message);
        };
        // The port and the bool& argument are ignored; only connection, sender, trigger and fields
        // are kept for the tests.
        Client->OnMessageDispatch
            = [this](int ID, const std::string& NetworkID, const std::string& Address, int,
                  const std::string& Trigger, const TVariantArray& Data, bool&) {
                  std::vector<std::string> fields;
                  for (const auto& field : Data)
                      fields.push_back(FieldToString(field));
                  Dispatched.push_back({ ID, NetworkID, Address, Trigger, fields });
              };
        TCommEngine& comm = *Client->CommEngine();
        const std::string adapter = Client->NetworkInterface();
        // Multicast uses 8002 locally and remotely. The TCP client and unicast connections take
        // local port 0 with remote ports 8003 and 8001, all on the client's NetworkInterface
        // adapter.
        comm.AddConnection(Multicast, "MulticastGeneral", TZARNConnectionType::Multicast, adapter,
            8002, "", 8002, true);
        comm.AddConnection(
            Tcp, "TCPClient", TZARNConnectionType::TCPClient, adapter, 0, "", 8003, true);
        comm.AddConnection(
            Unicast, "UnicastClient", TZARNConnectionType::Unicast, adapter, 0, "", 8001, true);
    }

    void TearDown() override
    {
        if (!Client)
            return;
        // Errors.front() is only streamed when the expectation fails, that is when Errors is
        // non-empty, so it never reads an empty vector.
        EXPECT_TRUE(Errors.empty()) << Errors.front();
        // The client is reset first, then every peer still in Peers must exit with status 0. A
        // test that kills its peer clears Peers so that this check does not apply to it.
        Client.reset();
        for (auto& peer : Peers)
            EXPECT_EQ(peer->Terminate(), 0) << peer->Stderr();
    }

    // Datagrams of a kind (dataIn, dataOut) on a connection with a trigger;
    // acknowledgements only when Acknowledge.
    std::vector<TZARNMessage> Datagrams(const std::string& Kind, int ConnectionID,
        const std::string& Trigger, bool Acknowledge = false) const
    {
        std::vector<TZARNMessage> found;
        for (const auto& event : Events) {
            if (event.Kind != Kind || event.ConnectionID != ConnectionID)
                continue;
            TZARNMessage msg;
            // Every recorded text is parsed as a unicast datagram with ';' fields, whatever its
            // connection. Matching on the acknowledgement flag as well counts acknowledgements and
            // ordinary messages with the same trigger separately.
            ParseDatagram(event.Text, TZARNConnectionType::Unicast, ';', msg);
            if (msg.Trigger == Trigger && msg.RouteInformation.Acknowledge == Acknowledge)
                found.push_back(msg);
        }
        return found;
    }

    // Keeps recording order, so index 0 is the earliest event of that kind.
    std::vector<TClientEvent> Of(const std::string& Kind) const
    {
        std::vector<TClientEvent> found;
        for (const auto& event : Events)
            if (event.Kind == Kind)
                found.push_back(event);
        return found;
    }

    std::unique_ptr<TZARNBaseVOLM3> Client;
    // Filled by the client's callbacks only while the event loop runs, which is why tests wait
    // with ProcessEventsUntil before reading it.
    std::vector<TClientEvent> Events;
    std::vector<TDispatched> Dispatched;
    std::vector<std::string> Errors;
    std::vector<std::unique_ptr<TPeerProcess>> Peers;
};

TEST_F(ClientAgainstPeerProcesses, LoginServerHandshakeNamesBothSidesAndItsDropIsReportedByName)
{
    TPeerProcess* mezo
        = Listen(Peers, { "--network-id", "MEZO", "--tcp-server", "127.0.0.2:8003" });
    ASSERT_TRUE(mezo->WaitReady()) << mezo->Stderr();

    ASSERT_TRUE(Client->RegisterApplication("MEZO", MezoType, "127.0.0.2"));
    Client->ConnectUser("MEZO", "127.0.0.2", Tcp);
    Client->Routes().Add("LI", MezoType, Tcp, false);
    // Sent before the link is up: it follows the greeting once it is.
    Client->SendMessage("MEZO", "LI", { std::string("F"), std::string("buyer1") }, false);

    // The peer names the client after the greeting as BUYER1 plus its source port, so a client
    // port of 40000 gives "BUYER1_40000"; the LI message carries the same name.
    ASSERT_TRUE(mezo->WaitFor("message"));
    const auto named = mezo->Of("connected");
    ASSERT_EQ(named.size(), 1u);
    const std::string clientName = "BUYER1_" + std::to_string(Number(named[0], "port"));
    EXPECT_EQ(Text(named[0], "networkId"), clientName);
    const QJsonObject message = mezo->Of("message")[0];
    EXPECT_EQ(Text(message, "trigger"), "LI");
    EXPECT_EQ(Fields(message), (std::vector<std::string> { "F", "buyer1" }));
    EXPECT_EQ(Text(message, "networkId"), clientName);

    // The client's link is up, unnamed, until the server's answer names it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Datagrams("dataIn", Tcp, "_UCC").empty(); }));
    // Before the _UCC answer arrives, the client reports the socket with the name "?" and the
    // server's address and port.
    const auto socket = Of("socketConnected");
    ASSERT_EQ(socket.size(), 1u);
    EXPECT_EQ(socket[0].Text, "?");
    EXPECT_EQ(socket[0].Address, "127.0.0.2");
    EXPECT_EQ(socket[0].Port, 8003);

    // Killing the peer drops the link. The drop is reported as disconnected, under the name MEZO
    // from the answer and with the socket's ClientID, and not as socketDisconnected.
    mezo->Kill();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Of("disconnected").empty(); }));
    const auto dropped = Of("disconnected");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].ConnectionID, Tcp);
    EXPECT_EQ(dropped[0].ClientID, socket[0].ClientID);
    EXPECT_EQ(dropped[0].Text, "MEZO");
    EXPECT_EQ(dropped[0].Address, "127.0.0.2");
    EXPECT_EQ(dropped[0].Port, 8003);
    EXPECT_TRUE(Of("socketDisconnected").empty());
    // The killed process cannot exit with status 0, so it is removed before TearDown checks the
    // peers.
    Peers.clear();
}

TEST_F(ClientAgainstPeerProcesses, UnicastIsAcknowledgedAndAReliableMessageGoesOutThreeTimes)
{
    TPeerProcess* clock
        = Listen(Peers, { "--network-id", "CLOCK1", "--unicast", "127.0.0.3:8001" });
    ASSERT_TRUE(clock->WaitReady()) << clock->Stderr();

    // As a clock is registered: known on multicast by its address, greeted on unicast.
    ASSERT_TRUE(Client->RegisterApplication("CLOCK1", ClockType, "127.0.0.3"));
    Client->ConnectUser("CLOCK1", "127.0.0.3", Multicast);
    Client->ConnectUser("CLOCK1", "127.0.0.3", Unicast);
    // The clock's _UCC answer on unicast shows that the greeting reached it and was answered.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Datagrams("dataIn", Unicast, "_UCC").empty(); }));
    const auto named = clock->Of("connected");
    ASSERT_EQ(named.size(), 1u);
    const int clientPort = Number(named[0], "port");
    EXPECT_EQ(Text(named[0], "networkId"), "BUYER1_" + std::to_string(clientPort));

    Client->Routes().Add("BR", ClockType, Unicast, false);
    // The last argument makes this send repeat; the clock must receive three copies of BR before
    // the client's acknowledgements are checked.
    Client->SendMessage("CLOCK1", "BR", { std::string("7"), std::string("12500") }, true);
    ASSERT_TRUE(clock->WaitFor("dataIn", 3, Trigger("BR")));
    // Waits until nothing is left in the repeat queue and at least three acknowledgements are in,
    // so the counts below are final.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return Client->RepeatQueue().Count() == 0
            && Datagrams("dataIn", Unicast, "BR", true).size() >= 3;
    }));
    ProcessEventsFor(300); // time for a fourth repeat, which must not come

    const auto sent = Datagrams("dataOut", Unicast, "BR");
    ASSERT_EQ(sent.size(), 3u);
    const auto received = clock->Of("dataIn", Trigger("BR"));
    const auto acks = clock->Of("dataOut", Trigger("BR", true));
    const auto acksIn = Datagrams("dataIn", Unicast, "BR", true);
    ASSERT_EQ(received.size(), 3u);
    ASSERT_EQ(acks.size(), 3u);
    ASSERT_EQ(acksIn.size(), 3u);
    // All three copies share one serial, with repeat counts 0, 1 and 2. Each acknowledgement
    // echoes both values and goes back to the client's port.
    const int serial = sent[0].RouteInformation.Serial;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].RouteInformation.Serial, serial);
        EXPECT_EQ(sent[i].RouteInformation.RepeatCount, i);
        EXPECT_EQ(Number(received[i], "serial"), serial);
        EXPECT_EQ(Number(received[i], "repeatCount"), i);
        EXPECT_EQ(Number(acks[i], "port"), clientPort);
        EXPECT_EQ(acksIn[i].RouteInformation.Serial, serial);
        EXPECT_EQ(acksIn[i].RouteInformation.RepeatCount, i);
    }
    // The peer dispatches the message once: the repeats are dropped as duplicates.
    const auto messages = clock->Of("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Fields(messages[0]), (std::vector<std::string> { "7", "12500" }));
    // Acknowledgements are not dispatched on the client's side either.
    EXPECT_TRUE(Dispatched.empty());
}

TEST_F(ClientAgainstPeerProcesses, MulticastReachesEveryProcessInTheGroupAndNothingAfterLeaving)
{
    TPeerProcess* first
        = Listen(Peers, { "--network-id", "CLOCK1", "--multicast", "239.192.0.7:8002" });
    TPeerProcess* second
        = Listen(Peers, { "--network-id", "CLOCK2", "--multicast", "239.192.0.7:8002" });
    TPeerProcess* elsewhere
        = Listen(Peers, { "--network-id", "CLOCK3", "--multicast", "239.192.0.8:8002" });
    for (auto& peer : Peers)
        ASSERT_TRUE(peer->WaitReady()) << peer->Stderr();

    ASSERT_TRUE(Client->RegisterApplication("CLOCK1", ClockType, "127.0.0.3"));
    Client->ConnectUser("CLOCK1", "127.0.0.3", Multicast);
    Client->JoinMulticast("CLOCK1", -1, Group);
    Client->Routes().Add("KKM", ClockType, Multicast, false);
    Client->SendMessage("CLOCK1", "KKM", { std::string("4"), std::string("T") }, false);
    // Both members of the group dispatch the client's KKM with its fields.
    for (TPeerProcess* member : { first, second }) {
        ASSERT_TRUE(member->WaitFor("message"));
        EXPECT_EQ(Text(member->Of("message")[0], "trigger"), "KKM");
        EXPECT_EQ(Fields(member->Of("message")[0]), (std::vector<std::string> { "4", "T" }));
    }

    // The clock's own multicast reaches the joined client as the clock's.
    auto clockSends = [](const std::string& Price) {
        TPeerProcess send({ "send", "--network-id", "CLOCK1", "--multicast", "239.192.0.7:8002",
            "--from", "127.0.0.3", "PC", QString::fromStdString(Price) });
        EXPECT_EQ(send.WaitForExit(), 0) << send.Stderr();
    };
    clockSends("1200");
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return std::any_of(
            Dispatched.begin(), Dispatched.end(), [](const auto& d) { return d.Trigger == "PC"; });
    }));
    // The PC dispatch reaches the client on the multicast connection, attributed to CLOCK1 at
    // 127.0.0.3.
    const TDispatched& price = Dispatched.back();
    EXPECT_EQ(price.ConnectionID, Multicast);
    EXPECT_EQ(price.NetworkID, "CLOCK1");
    EXPECT_EQ(price.Address, "127.0.0.3");
    EXPECT_EQ(price.Fields, (std::vector<std::string> { "1200" }));

    // After leaving, the second price still reaches both members, which is their third message
    // after KKM and 1200. The client's PC dataIn count must stay at one.
    Client->LeaveMulticast("CLOCK1", -1, Group);
    clockSends("1100");
    ASSERT_TRUE(first->WaitFor("message", 3));
    ASSERT_TRUE(second->WaitFor("message", 3));
    // Gives a late datagram 200 ms to be recorded before the counts are checked.
    ProcessEventsFor(200);
    EXPECT_EQ(
        Fields(first->Of("message", Trigger("PC")).back()), (std::vector<std::string> { "1100" }));
    EXPECT_EQ(Datagrams("dataIn", Multicast, "PC").size(), 1u);
    // The peer on the other group receives nothing at all, neither the client's KKM nor either
    // price.
    EXPECT_TRUE(elsewhere->Of("dataIn").empty());
}
