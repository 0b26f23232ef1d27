/*
 * Exercises the engine library directly through TLoadedEngine, with real sockets on loopback and
 * ports chosen by FreePort. TTcpPair joins a server engine and a client engine on one TCP port,
 * and TUnicastAuction joins an engine's unicast connection to a bare QUdpSocket sender. Error
 * events carry the platform's error code in Port, which tests compare with errno constants. The
 * tests cover connection declarations and dumps, TCP framing and handshake naming, unicast
 * acknowledgements, and delivery when a handler closes or destroys its engine or runs its own
 * event loop.
 */
#include "commengine_fixture.h"

#include "eventloop.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

// Real sockets on loopback, ephemeral ports.

namespace {

// Connection IDs used for the TCP server and the TCP client in every pair.
constexpr int Server = 7;
constexpr int Client = 4;
const std::string Local = "127.0.0.1";

const auto Tcp = TZARNConnectionType::TCPClient;
const auto TcpServer = TZARNConnectionType::TCPServer;
const auto Unicast = TZARNConnectionType::Unicast;

// An auction-side server engine and a client engine with a TCP connection.
struct TTcpPair {
    TLoadedEngine ServerSide;
    TLoadedEngine ClientSide;
    // Default member initialisers run before the constructor body, so Port is already chosen when
    // AddConnection uses it below.
    int Port = FreePort("127.0.0.1", false);

    TTcpPair()
    {
        ServerSide->AddConnection(Server, "Server", TcpServer, Local, Port, "", 0, true);
        // The client declares only a remote port, so it stays unconnected until Connect or
        // ConnectPeer names the host.
        ClientSide->AddConnection(Client, "TCPClient", Tcp, "", 0, "", Port, true);
    }

    // Connects the client; returns the client's port as the server sees it.
    int Connect()
    {
        // Waiting for one event more than before lets a second Connect on the same pair wait for a
        // new link: after one connection, before is 1 and it waits for 2. The same count is used
        // for the client, which holds while each link is seen on both sides.
        const std::size_t before = ServerSide.Of("connected").size();
        ClientSide->ConnectPeer(Client, Local);
        EXPECT_TRUE(ServerSide.WaitFor("connected", before + 1));
        EXPECT_TRUE(ClientSide.WaitFor("connected", before + 1));
        // The server's connected event carries the client's source port, which the server later
        // uses with SendData.
        return ServerSide.Of("connected").back().Port;
    }
};

// An auction-side engine with a unicast connection, and a bare socket that
// sends it datagrams.
struct TUnicastAuction {
    TLoadedEngine Auction;
    // Port is chosen before the constructor body runs, as in TTcpPair.
    int Port = FreePort("127.0.0.1", true);
    QUdpSocket Peer;

    TUnicastAuction()
    {
        Auction->AddConnection(1, "Unicast", Unicast, Local, Port, "", 0, true);
        // Peer binds an ephemeral loopback port. That port is the source the engine reports in
        // dataIn and the destination its acknowledgements go to.
        EXPECT_TRUE(Peer.bind(QHostAddress::LocalHost, 0));
    }

    bool Send(const std::string& Datagram)
    {
        // Returns true only if the whole datagram was written in one call.
        return Peer.writeDatagram(Datagram.data(), static_cast<qint64>(Datagram.size()),
                   QHostAddress::LocalHost, static_cast<quint16>(Port))
            == static_cast<qint64>(Datagram.size());
    }
};

} // namespace

TEST(CommEngineLibrary, ExportsTheEngineAndDescribesItsConnections)
{
    TLoadedEngine engine;
    EXPECT_EQ(engine->GetVersion(), "1.0.0");
    engine->AddConnection(2, "UnicastClient", Unicast, "", 0, "", 8001, false);
    engine->AddConnection(4, "TCPClient", Tcp, "", 0, "", 8003, true);
    // A second declaration of an ID leaves the first as it is.
    engine->AddConnection(2, "Other", Tcp, "", 0, "", 9999, true);

    TConnectionInfo info;
    engine->GetConnectionInfo(2, info);
    EXPECT_TRUE(info.Exists);
    EXPECT_EQ(info.ConnectionType, Unicast);
    EXPECT_EQ(info.RemotePort, 8001);
    EXPECT_EQ(info.ConnectionName, "UnicastClient");
    // The unicast connection has a positive repeat interval, while the TCP connection found by
    // type reports 0.
    EXPECT_GT(info.RepeatInterval, 0);
    EXPECT_FALSE(info.Active); // not auto-started

    engine->GetConnectionInfoByType(Tcp, info);
    EXPECT_EQ(info.ConnectionID, 4);
    EXPECT_EQ(info.RepeatInterval, 0);
    engine->GetConnectionInfo(5, info);
    EXPECT_FALSE(info.Exists);
    engine->GetConnectionInfoByType(TZARNConnectionType::Multicast, info);
    EXPECT_FALSE(info.Exists);

    // Each connection's dump line holds its ID, quoted name, type, local and remote ends (* for an
    // unset host) and state.
    const std::string dump = engine->GetConnectionsDump();
    EXPECT_NE(
        dump.find("2 \"UnicastClient\" Unicast local *:0 remote *:8001 closed"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("4 \"TCPClient\" TCPClient"), std::string::npos) << dump;

    // CloseAll removes the declarations, not only their sockets: afterwards no info, an empty dump
    // and no events.
    engine->CloseAll();
    engine->GetConnectionInfo(4, info);
    EXPECT_FALSE(info.Exists);
    EXPECT_EQ(engine->GetConnectionsDump(), "");
    EXPECT_TRUE(engine.Events.empty());
}

TEST(CommEngineLibrary, OperationsOnAnUnknownConnectionReportAndNeverThrow)
{
    TLoadedEngine engine;
    // Each of the five calls on the undeclared ID 9 reports one error naming it. Declaring type
    // None adds a sixth error with other text, so the loop skips the last one.
    engine->ConnectPeer(9, Local);
    engine->DisconnectPeer(9, Local, 1);
    engine->LeaveGroup(9, "239.1.1.1");
    engine->SendTo(9, Local, "x");
    engine->SendData(9, Local, 1, "x");
    engine->AddConnection(1, "Bad", TZARNConnectionType::None, "", 0, "", 0, true);
    const auto errors = engine.Of("error");
    ASSERT_EQ(errors.size(), 6u);
    for (std::size_t i = 0; i + 1 < errors.size(); ++i)
        EXPECT_NE(errors[i].Text.find("no connection 9"), std::string::npos) << errors[i].Text;
    EXPECT_EQ(engine.Of("dataOut").size(), 0u);
}

TEST(CommEngineTcp, RoundTripWithSendsQueuedUntilConnected)
{
    TTcpPair pair;
    const std::string hello = Volm3Message("LI", "0;0;F;ABC;");
    pair.ClientSide->ConnectPeer(Client, Local);
    // The send is queued because the link is not up yet, so no dataOut is reported at this point.
    pair.ClientSide->SendTo(Client, Local, hello); // before the link is up
    EXPECT_TRUE(pair.ClientSide.Of("dataOut").empty());

    ASSERT_TRUE(pair.ServerSide.WaitFor("dataIn"));
    const auto in = pair.ServerSide.Of("dataIn").front();
    EXPECT_EQ(in.Text, hello);
    EXPECT_EQ(in.Address, Local);
    const auto serverConnected = pair.ServerSide.Of("connected").at(0);
    // Without a handshake the server names the new link "?". Its dataIn carries the same client
    // port and ClientID as its connected event.
    EXPECT_EQ(serverConnected.Text, "?");
    EXPECT_EQ(in.Port, serverConnected.Port);
    EXPECT_EQ(in.ClientID, serverConnected.ClientID);

    // The client saw its link come up before the queued message left.
    ASSERT_GE(pair.ClientSide.Events.size(), 2u);
    EXPECT_EQ(pair.ClientSide.Events[0].Kind, "connected");
    EXPECT_EQ(pair.ClientSide.Events[0].Text, "?");
    EXPECT_EQ(pair.ClientSide.Events[0].Port, pair.Port);
    EXPECT_EQ(pair.ClientSide.Events[1].Kind, "dataOut");
    EXPECT_EQ(pair.ClientSide.Events[1].Text, hello);

    const std::string answer = Volm3Message("LA", "0;0;1;");
    // The server answers through its server connection, addressing the client by the address and
    // port its dataIn carried.
    pair.ServerSide->SendData(Server, in.Address, in.Port, answer);
    ASSERT_TRUE(pair.ClientSide.WaitFor("dataIn"));
    const auto back = pair.ClientSide.Of("dataIn").front();
    EXPECT_EQ(back.Text, answer);
    EXPECT_EQ(back.Address, Local);
    EXPECT_EQ(back.Port, pair.Port);
    EXPECT_EQ(pair.ServerSide.Of("dataOut").size(), 1u);
    EXPECT_TRUE(pair.ServerSide.Of("error").empty());
    EXPECT_TRUE(pair.ClientSide.Of("error").empty());
}

// A remote host given in the declaration is connected as soon as it is declared, with no
// ConnectPeer call.
TEST(CommEngineTcp, ADeclaredRemoteHostIsConnectedOnStart)
{
    TLoadedEngine server;
    TLoadedEngine client;
    const int port = FreePort("127.0.0.1", false);
    server->AddConnection(Server, "Server", TcpServer, Local, port, "", 0, true);
    client->AddConnection(Client, "TCPClient", Tcp, "", 0, Local, port, true);
    ASSERT_TRUE(server.WaitFor("connected"));
    ASSERT_TRUE(client.WaitFor("connected"));
    EXPECT_EQ(client.Of("connected").front().Port, port);
    EXPECT_TRUE(client.Of("error").empty());
}

TEST(CommEngineTcp, DropsAreReportedByTheNameTheHandshakeGave)
{
    // The client greets, the server answers with its own name; each side
    // reports the other's drop by name, and its own drops not at all.
    TTcpPair pair;
    const int clientPort = pair.Connect();
    pair.ClientSide->SendTo(Client, Local, Volm3Message("_UCI", "BUYER1"));
    ASSERT_TRUE(pair.ServerSide.WaitFor("dataIn"));
    // The _UCC answer names the server MEZO on the client's side.
    pair.ServerSide->SendData(Server, Local, clientPort, Volm3Message("_UCC", "1;127.0.0.1;MEZO"));
    ASSERT_TRUE(pair.ClientSide.WaitFor("dataIn"));

    // Dropping the link on the server's side is reported to the client as MEZO. After 50 ms the
    // server still has reported no drop of its own.
    pair.ServerSide->DisconnectPeer(Server, Local, clientPort);
    ASSERT_TRUE(pair.ClientSide.WaitFor("disconnected"));
    const auto drop = pair.ClientSide.Of("disconnected").front();
    EXPECT_EQ(drop.Text, "MEZO");
    EXPECT_EQ(drop.ConnectionID, Client);
    EXPECT_EQ(drop.Address, Local);
    EXPECT_EQ(drop.Port, pair.Port);
    ProcessEventsFor(50);
    EXPECT_TRUE(pair.ServerSide.Of("disconnected").empty());

    // The other way round, the greeting named the client by field and port.
    const int secondPort = pair.Connect();
    pair.ClientSide->SendTo(Client, Local, Volm3Message("_UCI", "BUYER1"));
    ASSERT_TRUE(pair.ServerSide.WaitFor("dataIn", 2));
    pair.ClientSide->CloseAll();
    ASSERT_TRUE(pair.ServerSide.WaitFor("disconnected"));
    EXPECT_EQ(
        pair.ServerSide.Of("disconnected").front().Text, "BUYER1_" + std::to_string(secondPort));
    EXPECT_EQ(pair.ClientSide.Of("disconnected").size(), 1u);
}

TEST(CommEngineTcp, DropIsNamedByTheLastHandshakeMessage)
{
    const std::string answer = Volm3Message("_UCC", "1;127.0.0.1;MEZO");
    const std::string farewell = Volm3Message("_UCO", "MEZO");
    const std::string ordinary = Volm3Message("LA", "0;0;MEZO;");
    // Only _UCC sets the name, and an ordinary message after it keeps it. _UCO resets the name to
    // "?", as does having no handshake at all.
    const struct {
        const char* Name;
        std::vector<std::string> Before;
        std::string Reported;
    } cases[] = {
        { "no handshake", {}, "?" },
        { "ordinary traffic only", { ordinary }, "?" },
        { "answered", { answer, ordinary }, "MEZO" },
        { "answered, then farewell", { answer, farewell }, "?" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTcpPair pair;
        const int clientPort = pair.Connect();
        for (const auto& message : c.Before)
            pair.ServerSide->SendData(Server, Local, clientPort, message);
        // Waits until every message of the case is in before the drop, so the name is final when
        // the link goes.
        ASSERT_TRUE(pair.ClientSide.WaitFor("dataIn", c.Before.size()));
        pair.ServerSide->DisconnectPeer(Server, Local, clientPort);
        ASSERT_TRUE(pair.ClientSide.WaitFor("disconnected"));
        EXPECT_EQ(pair.ClientSide.Of("disconnected").front().Text, c.Reported);
    }
}

TEST(CommEngineTcp, CutsWholeMessagesFromARawStreamUntilThePeerClosesMidMessage)
{
    TLoadedEngine engine;
    const int port = FreePort("127.0.0.1", false);
    engine->AddConnection(Server, "Server", TcpServer, Local, port, "", 0, true);
    const std::string a = Volm3Message("PC", "0;0;1250;5;");
    const std::string b = Volm3Message("KB", "1;0;\x01\x02;"); // SOH and STX inside
    const std::string ack = "\x06" + Volm3Message("BR", "5;0;");

    QTcpSocket peer;
    peer.connectToHost(QHostAddress(QString::fromStdString(Local)), static_cast<quint16>(port));
    ASSERT_TRUE(peer.waitForConnected(5000));
    // "junk" comes before the first 5 bytes of a. Later writes add "\x06zz" junk between a and b,
    // a split at byte 3, and finally only the first 4 bytes of b.
    const std::string stream = "junk" + a.substr(0, 5);
    const std::vector<std::string> writes { stream, a.substr(5) + "\x06zz" + b + ack,
        a.substr(0, 3), a.substr(3), b.substr(0, 4) };
    for (const auto& piece : writes) {
        peer.write(piece.data(), static_cast<qint64>(piece.size()));
        ASSERT_TRUE(peer.waitForBytesWritten(5000));
        ProcessEventsFor(20);
    }
    peer.close();

    ASSERT_TRUE(engine.WaitFor("disconnected"));
    std::vector<std::string> received;
    for (const auto& event : engine.Of("dataIn"))
        received.push_back(event.Text);
    // The junk, the "\x06zz" fragment and b's unfinished head when the peer closes are all left
    // out; only the four whole messages come through, in order.
    EXPECT_EQ(received, (std::vector<std::string> { a, b, ack, a }));
    EXPECT_EQ(engine.Of("disconnected").front().Text, "?");
    EXPECT_TRUE(engine.Of("error").empty());
}

TEST(CommEngineTcp, OverlongMessageIsReportedAndTheStreamResynchronises)
{
    TLoadedEngine engine;
    const int port = FreePort("127.0.0.1", false);
    engine->AddConnection(Server, "Server", TcpServer, Local, port, "", 0, true);
    QTcpSocket peer;
    peer.connectToHost(QHostAddress(QString::fromStdString(Local)), static_cast<quint16>(port));
    ASSERT_TRUE(peer.waitForConnected(5000));
    const std::string good = Volm3Message("PC", "0;0;1;");
    // A start byte followed by 200 KiB of 'x' exceeds the 65536-byte limit. It is dropped with one
    // EMSGSIZE error, and the good message after it is still cut out.
    const std::string runaway = "\x01" + std::string(200 * 1024, 'x') + good;
    peer.write(runaway.data(), static_cast<qint64>(runaway.size()));

    ASSERT_TRUE(engine.WaitFor("dataIn"));
    EXPECT_EQ(engine.Of("dataIn").front().Text, good);
    const auto errors = engine.Of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Port, EMSGSIZE);
    EXPECT_NE(errors[0].Text.find("message longer than 65536 bytes dropped"), std::string::npos)
        << errors[0].Text;
}

TEST(CommEngineTcp, RefusedConnectionIsAnErrorWithThePlatformCode)
{
    TLoadedEngine engine;
    const int port = FreePort("127.0.0.1", false);
    // Nothing listens on the port FreePort returned, so the connect is refused.
    engine->AddConnection(Client, "TCPClient", Tcp, "", 0, "", port, true);
    engine->ConnectPeer(Client, Local);
    engine->SendTo(Client, Local, Volm3Message("_UCI", "BUYER1"));
    ASSERT_TRUE(engine.WaitFor("error"));
    const auto error = engine.Of("error").front();
    EXPECT_EQ(error.Port, ECONNREFUSED);
    EXPECT_NE(error.Text.find("TCPClient (4): connect to 127.0.0.1:" + std::to_string(port)),
        std::string::npos)
        << error.Text;
    EXPECT_NE(error.Text.find("refused"), std::string::npos) << error.Text;
    // The queued _UCI is dropped and counted in the error text. No connected, disconnected or
    // dataOut follows.
    EXPECT_NE(error.Text.find("1 queued messages dropped"), std::string::npos) << error.Text;
    EXPECT_TRUE(engine.Of("connected").empty());
    EXPECT_TRUE(engine.Of("disconnected").empty());
    EXPECT_TRUE(engine.Of("dataOut").empty());

    // The failed link is gone: a send now says so instead of queueing.
    engine->SendTo(Client, Local, "x");
    ASSERT_EQ(engine.Of("error").size(), 2u);
    EXPECT_NE(engine.Of("error")[1].Text.find("no connection to that peer"), std::string::npos);
}

TEST(CommEngineTcp, ClosingOrDestroyingInsideACallbackStopsDelivery)
{
    for (bool destroy : { false, true }) {
        SCOPED_TRACE(destroy);
        TTcpPair pair;
        const int clientPort = pair.Connect();
        int seen = 0;
        // On the first dataIn only, the handler closes every connection or destroys the engine;
        // seen stops it acting again.
        pair.ClientSide.OnEvent = [&](const TEngineEvent& Event) {
            if (Event.Kind != "dataIn" || ++seen > 1)
                return;
            if (destroy)
                pair.ClientSide.Destroy();
            else
                pair.ClientSide->CloseAll();
        };
        // Three messages in one write arrive in one read.
        const std::string m = Volm3Message("PC", "0;0;1;");
        pair.ServerSide->SendData(Server, Local, clientPort, m + m + m);
        ASSERT_TRUE(pair.ClientSide.WaitFor("dataIn"));
        ProcessEventsFor(50);
        // Only the first of the three messages is delivered, and closing its own side reports no
        // disconnected on the client.
        EXPECT_EQ(pair.ClientSide.Of("dataIn").size(), 1u);
        EXPECT_TRUE(pair.ClientSide.Of("disconnected").empty());
        // The server sees the client go.
        EXPECT_TRUE(pair.ServerSide.WaitFor("disconnected"));
    }
}

TEST(CommEngineUnicast, AcknowledgesOrdinaryMessagesOnly)
{
    TLoadedEngine auction;
    TLoadedEngine client;
    const int port = FreePort("127.0.0.1", true);
    auction->AddConnection(1, "Unicast", Unicast, Local, port, "", 0, true);
    client->AddConnection(2, "UnicastClient", Unicast, Local, 0, "", port, true);

    // The acknowledgement of "7;41;0;12;ABC;" is \x06 followed by BR with "41;0;", the second and
    // third fields, and it is counted as the auction's dataOut.
    const std::string buy = Volm3Message("BR", "7;41;0;12;ABC;");
    client->SendTo(2, Local, buy);
    ASSERT_EQ(client.Of("dataOut").size(), 1u);
    ASSERT_TRUE(auction.WaitFor("dataIn"));
    const auto in = auction.Of("dataIn").front();
    EXPECT_EQ(in.Text, buy);
    // Unicast events carry ClientID -1.
    EXPECT_EQ(in.ClientID, -1);

    // The acknowledgement goes back to the sender and is reported as sent.
    const std::string ack = "\x06" + Volm3Message("BR", "41;0;");
    const auto out = auction.Of("dataOut");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Text, ack);
    EXPECT_EQ(out[0].Address, in.Address);
    EXPECT_EQ(out[0].Port, in.Port);
    ASSERT_TRUE(client.WaitFor("dataIn"));
    EXPECT_EQ(client.Of("dataIn").front().Text, ack);
    EXPECT_EQ(client.Of("dataIn").front().Port, port);

    // Neither the acknowledgement nor a control message is acknowledged.
    client->SendTo(2, Local, Volm3Message("_UCI", "BUYER1"));
    ASSERT_TRUE(auction.WaitFor("dataIn", 2));
    ProcessEventsFor(50);
    EXPECT_EQ(auction.Of("dataOut").size(), 1u);
    // The client's two sends are BR and _UCI, while the auction's one dataOut is still the BR
    // acknowledgement.
    EXPECT_EQ(client.Of("dataOut").size(), 2u);
    EXPECT_TRUE(auction.Of("error").empty());
    EXPECT_TRUE(client.Of("error").empty());
}

TEST(CommEngineUnicast, DatagramsQueuedTogetherArriveWholeInOrderAndAcknowledged)
{
    TUnicastAuction side;
    TLoadedEngine& auction = side.Auction;

    // All queued before the engine reads: a long one, a short one after it,
    // an empty one and a control message between ordinary ones.
    const std::vector<std::string> datagrams {
        Volm3Message("PC", "0;1;0;" + std::string(60000, 'x')),
        Volm3Message("PC", "0;2;0;a"),
        "",
        Volm3Message("_UCI", "BUYER1"),
        Volm3Message("KB", "0;3;1;" + std::string(300, 'y')),
    };
    // Every datagram is sent before the engine gets to read, so all five are waiting on the socket
    // together.
    for (const auto& datagram : datagrams)
        ASSERT_TRUE(side.Send(datagram));

    ASSERT_TRUE(auction.WaitFor("dataIn", datagrams.size()));
    const auto in = auction.Of("dataIn");
    ASSERT_EQ(in.size(), datagrams.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(in[i].Text, datagrams[i]);
        EXPECT_EQ(in[i].Address, Local);
        EXPECT_EQ(in[i].Port, side.Peer.localPort());
    }
    // Only PC, PC and KB are acknowledged, each with its second and third fields: "0;1;0;..."
    // gives "1;0;". The empty datagram and _UCI get none.
    const std::vector<std::string> acks { "\x06" + Volm3Message("PC", "1;0;"),
        "\x06" + Volm3Message("PC", "2;0;"), "\x06" + Volm3Message("KB", "3;1;") };
    const auto out = auction.Of("dataOut");
    ASSERT_EQ(out.size(), acks.size());
    for (std::size_t i = 0; i < acks.size(); ++i) {
        EXPECT_EQ(out[i].Text, acks[i]);
        EXPECT_EQ(out[i].Port, side.Peer.localPort());
    }
    EXPECT_TRUE(auction.Of("error").empty());
}

TEST(CommEngineUnicast, ClosingOrDestroyingInsideACallbackStopsDelivery)
{
    for (bool destroy : { false, true }) {
        SCOPED_TRACE(destroy);
        TUnicastAuction side;
        TLoadedEngine& auction = side.Auction;
        // Closing or destroying happens on the first dataIn, while the other two datagrams are
        // still unread.
        auction.OnEvent = [&](const TEngineEvent& Event) {
            if (Event.Kind != "dataIn")
                return;
            if (destroy)
                auction.Destroy();
            else
                auction->CloseAll();
        };
        for (int i = 0; i < 3; ++i)
            side.Send(Volm3Message("PC", "0;1;0;1;"));
        ASSERT_TRUE(auction.WaitFor("dataIn"));
        ProcessEventsFor(50);
        EXPECT_EQ(auction.Of("dataIn").size(), 1u);
        // Not even the acknowledgement of the one delivered.
        EXPECT_TRUE(auction.Of("dataOut").empty());
        // Nothing came back to Peer, which shows the delivered message was not acknowledged
        // either.
        EXPECT_FALSE(side.Peer.hasPendingDatagrams());
    }
}

TEST(CommEngineUnicast, AHandlerRunningItsOwnEventLoopMissesNothing)
{
    TUnicastAuction side;
    TLoadedEngine& auction = side.Auction;
    const auto message
        = [](int Serial) { return Volm3Message("PC", "0;" + std::to_string(Serial) + ";0;"); };
    // The first message's handler waits in an event loop (as a dialog
    // would) while more arrive, in the same read and after it.
    auction.OnEvent = [&](const TEngineEvent& Event) {
        // Only the first dataIn sends message 7 and pumps the loop inside the handler. Messages 2
        // to 6 are already waiting, and 7 arrives during that wait.
        if (Event.Kind != "dataIn" || auction.Of("dataIn").size() != 1)
            return;
        side.Send(message(7));
        ProcessEventsFor(50);
    };
    for (int serial = 1; serial <= 6; ++serial)
        side.Send(message(serial));
    // All seven arrive once each, in serial order, and each is acknowledged.
    ASSERT_TRUE(auction.WaitFor("dataIn", 7));
    ProcessEventsFor(50);
    const auto in = auction.Of("dataIn");
    ASSERT_EQ(in.size(), 7u);
    for (int serial = 1; serial <= 7; ++serial)
        EXPECT_EQ(in[serial - 1].Text, message(serial));
    EXPECT_EQ(auction.Of("dataOut").size(), 7u);
}

// A handler that waits in an event loop as a message box does receives the
// next messages of its connection inside that loop, in order, each once: the
// second one already read with the first, the third sent once the second is in.
TEST(CommEngineDelivery, AHandlerInAnEventLoopReceivesTheNextMessagesInsideIt)
{
    const auto message
        = [](int Serial) { return Volm3Message("PC", "0;" + std::to_string(Serial) + ";0;"); };
    for (const bool tcp : { true, false }) {
        SCOPED_TRACE(tcp ? "tcp" : "unicast");
        TTcpPair pair;
        TUnicastAuction side;
        // For TCP the client engine receives from the server engine; for unicast the auction
        // engine receives from the bare socket.
        TLoadedEngine& receiver = tcp ? pair.ClientSide : side.Auction;
        const int clientPort = tcp ? pair.Connect() : 0;
        const auto send = [&](const std::string& Datagram) {
            if (tcp)
                pair.ServerSide->SendData(Server, Local, clientPort, Datagram);
            else
                side.Send(Datagram);
        };
        // The handler's modal loop stands for a message box; its 5-second timer ends the loop if
        // the third message never arrives.
        QEventLoop box;
        std::size_t inside = 0;
        receiver.OnEvent = [&](const TEngineEvent& Event) {
            if (Event.Kind != "dataIn")
                return;
            // The first dataIn enters the loop, the second sends message 3 from inside it, and the
            // third quits it. So inside should read 3 once the loop returns.
            switch (receiver.Of("dataIn").size()) {
            case 1:
                QTimer::singleShot(5000, &box, &QEventLoop::quit);
                box.exec();
                inside = receiver.Of("dataIn").size();
                break;
            case 2:
                send(message(3));
                break;
            case 3:
                box.quit();
                break;
            }
        };
        // Over TCP, messages 1 and 2 go in one write; over unicast they are two datagrams.
        send(message(1) + (tcp ? message(2) : std::string()));
        if (!tcp)
            send(message(2));
        ASSERT_TRUE(receiver.WaitFor("dataIn", 3));
        ProcessEventsFor(50);
        EXPECT_EQ(inside, 3u);
        const auto in = receiver.Of("dataIn");
        ASSERT_EQ(in.size(), 3u);
        for (int serial = 1; serial <= 3; ++serial)
            EXPECT_EQ(in[serial - 1].Text, message(serial));
        // Only unicast acknowledges, once per message, so TCP shows no dataOut.
        EXPECT_EQ(receiver.Of("dataOut").size(), tcp ? 0u : 3u) << "each acknowledged once";
        EXPECT_TRUE(receiver.Of("error").empty());
    }
}

TEST(CommEngineUnicast, SendsThatCannotLeaveAreErrorsAndNotDataOut)
{
    TLoadedEngine engine;
    engine->AddConnection(2, "UnicastClient", Unicast, Local, 0, "", 8001, true);
    const std::string m = Volm3Message("PC", "0;1;0;");
    struct TCase {
        std::string Host;
        int Port;
        std::string Datagram;
        int Code;
        std::string Text;
    };
    // Empty, named and IPv6 hosts are rejected, as are ports 0 and 65536, all with code 0 before
    // anything is sent. A 70000-byte datagram is larger than UDP allows, so the send itself fails
    // with EMSGSIZE.
    const std::vector<TCase> cases {
        { "", 8001, m, 0, "cannot send to :8001: not an IPv4 address" },
        { "auction.example", 8001, m, 0, "not an IPv4 address" },
        { "::1", 8001, m, 0, "not an IPv4 address" },
        { Local, 0, m, 0, "cannot send to 127.0.0.1:0" },
        { Local, 65536, m, 0, "cannot send to 127.0.0.1:65536" },
        { Local, 8001, std::string(70000, 'x'), EMSGSIZE, "send to 127.0.0.1:8001: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Host + ":" + std::to_string(c.Port));
        // Events are cleared before each case, so every case must produce exactly one error and no
        // dataOut.
        engine.Events.clear();
        engine->SendData(2, c.Host, c.Port, c.Datagram);
        const auto errors = engine.Of("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].Port, c.Code);
        EXPECT_NE(errors[0].Text.find(c.Text), std::string::npos) << errors[0].Text;
        EXPECT_TRUE(engine.Of("dataOut").empty());
    }
}

TEST(CommEngineUnicast, TakenPortIsAnErrorWithThePlatformCode)
{
    QUdpSocket holder;
    // The holder binds an ephemeral loopback port without sharing, so the engine's bind to that
    // same port fails.
    ASSERT_TRUE(holder.bind(
        QHostAddress(QString::fromStdString(Local)), 0, QAbstractSocket::DontShareAddress));
    TLoadedEngine engine;
    engine->AddConnection(1, "Unicast", Unicast, Local, holder.localPort(), "", 0, true);
    const auto errors = engine.Of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Port, EADDRINUSE);
    EXPECT_NE(errors[0].Text.find("Unicast (1): bind 127.0.0.1:"), std::string::npos)
        << errors[0].Text;
    // After a failed bind the connection stays declared but inactive.
    TConnectionInfo info;
    engine->GetConnectionInfo(1, info);
    EXPECT_TRUE(info.Exists);
    EXPECT_FALSE(info.Active);
}
