#include "commengine_fixture.h"

#include "eventloop.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cerrno>

// The client's three connections as it declares them, against an auction
// engine on 127.0.0.2, on the fixed ports. Runs in a private network
// namespace.

namespace {

const std::string AuctionHost = "127.0.0.2";
const std::string Group = "239.192.0.7";

// The auction declares a TCP server on 8003 (ID 3), unicast on 8001 (ID 1) and multicast on 8002
// (ID 0). The client declares multicast (ID 0), a TCP client (ID 4) and unicast (ID 2), with no
// local address.
struct TClientAndAuction {
    TLoadedEngine Auction;
    TLoadedEngine Client;

    TClientAndAuction()
    {
        Auction->AddConnection(
            3, "Server", TZARNConnectionType::TCPServer, AuctionHost, 8003, "", 0, true);
        Auction->AddConnection(
            1, "Unicast", TZARNConnectionType::Unicast, AuctionHost, 8001, "", 0, true);
        Auction->AddConnection(
            0, "Multicast", TZARNConnectionType::Multicast, AuctionHost, 8002, "", 8002, true);
        Client->AddConnection(
            0, "MulticastGeneral", TZARNConnectionType::Multicast, "", 8002, "", 8002, true);
        Client->AddConnection(
            4, "TCPClient", TZARNConnectionType::TCPClient, "", 0, "", 8003, true);
        Client->AddConnection(
            2, "UnicastClient", TZARNConnectionType::Unicast, "", 0, "", 8001, true);
    }
};

// Filters one engine's events of a kind down to one connection, keeping their order.
std::vector<TEngineEvent> On(const TLoadedEngine& Engine, const std::string& Kind, int ConnectionID)
{
    std::vector<TEngineEvent> found;
    for (const auto& event : Engine.Of(Kind))
        if (event.ConnectionID == ConnectionID)
            found.push_back(event);
    return found;
}

} // namespace

TEST(CommEngineOnAuctionPorts, LoginServerLinkIsNamedByTheHandshakeAndItsDropReported)
{
    TClientAndAuction run;
    // Declaring both sides must report no error, for example no bind conflict between the two
    // multicast connections on 8002.
    ASSERT_TRUE(run.Auction.Of("error").empty());
    ASSERT_TRUE(run.Client.Of("error").empty());

    run.Client->ConnectPeer(4, AuctionHost);
    // The client greets with _UCI. The auction answers _UCC on its server connection to the
    // greeting's address and port, naming itself MEZO, and that answer names the link on the
    // client's side.
    run.Client->SendTo(4, AuctionHost, Volm3Message("_UCI", "BUYER1"));
    ASSERT_TRUE(run.Auction.WaitFor("dataIn"));
    const auto greeting = run.Auction.Of("dataIn").front();
    EXPECT_EQ(greeting.Address, "127.0.0.1");
    run.Auction->SendData(
        3, greeting.Address, greeting.Port, Volm3Message("_UCC", "1;127.0.0.1;MEZO"));
    ASSERT_TRUE(run.Client.WaitFor("dataIn"));
    EXPECT_EQ(run.Client.Of("dataIn").front().Address, AuctionHost);
    EXPECT_EQ(run.Client.Of("dataIn").front().Port, 8003);

    // The client reports the auction closing the link as a drop of MEZO on connection 4, while the
    // auction reports no drop of its own.
    run.Auction->CloseAll();
    ASSERT_TRUE(run.Client.WaitFor("disconnected"));
    const auto drop = run.Client.Of("disconnected").front();
    EXPECT_EQ(drop.ConnectionID, 4);
    EXPECT_EQ(drop.Text, "MEZO");
    EXPECT_EQ(drop.Address, AuctionHost);
    EXPECT_EQ(drop.Port, 8003);
    EXPECT_TRUE(run.Auction.Of("disconnected").empty());
}

TEST(CommEngineOnAuctionPorts, UnicastToTheClockIsAcknowledged)
{
    TClientAndAuction run;
    // For "3;17;0;T;1250;", the acknowledgement is \x06 followed by BR with "17;0;", that is the
    // second and third fields.
    const std::string buy = Volm3Message("BR", "3;17;0;T;1250;");
    run.Client->SendTo(2, AuctionHost, buy);
    ASSERT_TRUE(run.Auction.WaitFor("dataIn"));
    EXPECT_EQ(run.Auction.Of("dataIn").front().Text, buy);
    ASSERT_TRUE(run.Client.WaitFor("dataIn"));
    const auto ack = run.Client.Of("dataIn").front();
    EXPECT_EQ(ack.Text, "\x06" + Volm3Message("BR", "17;0;"));
    EXPECT_EQ(ack.ConnectionID, 2);
    EXPECT_EQ(ack.Address, AuctionHost);
    EXPECT_EQ(ack.Port, 8001);
}

TEST(CommEngineOnAuctionPorts, MulticastReachesJoinedMembersOnlyAndLoopsBack)
{
    TClientAndAuction run;
    // Both engines join the group through ConnectPeer on their multicast connections.
    run.Auction->ConnectPeer(0, Group);
    run.Client->ConnectPeer(0, Group);
    const std::string price = Volm3Message("PC", "0;0;1250;");
    run.Auction->SendTo(0, Group, price);
    ASSERT_TRUE(run.Client.WaitFor("dataIn"));
    const auto in = run.Client.Of("dataIn").front();
    EXPECT_EQ(in.Text, price);
    EXPECT_EQ(in.ConnectionID, 0);
    EXPECT_EQ(in.Address, AuctionHost); // sent from the adapter's address
    EXPECT_EQ(in.Port, 8002);
    ASSERT_TRUE(run.Auction.WaitFor("dataIn")); // its own, looped back
    EXPECT_TRUE(On(run.Auction, "dataOut", 0).size() == 1);
    EXPECT_NE(run.Client->GetConnectionsDump().find("group " + Group), std::string::npos);

    // After leaving, the auction's second send still loops back to itself (its second dataIn). The
    // client stays at one dataIn and its dump lists no group.
    run.Client->LeaveGroup(0, Group);
    run.Auction->SendTo(0, Group, price);
    ASSERT_TRUE(run.Auction.WaitFor("dataIn", 2));
    ProcessEventsFor(200);
    EXPECT_EQ(run.Client.Of("dataIn").size(), 1u);
    EXPECT_EQ(run.Client->GetConnectionsDump().find("group "), std::string::npos);
    EXPECT_TRUE(run.Auction.Of("error").empty());
    EXPECT_TRUE(run.Client.Of("error").empty());
}

TEST(CommEngineOnAuctionPorts, MulticastPortTakenWithoutSharingIsReported)
{
    // Holding 8002 without sharing makes the client's multicast bind fail. The error carries
    // EADDRINUSE in Port and names the connection and the bind address.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 8002, QAbstractSocket::DontShareAddress));
    TLoadedEngine client;
    client->AddConnection(
        0, "MulticastGeneral", TZARNConnectionType::Multicast, "", 8002, "", 8002, true);
    const auto errors = client.Of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Port, EADDRINUSE);
    EXPECT_NE(errors[0].Text.find("MulticastGeneral (0): bind 0.0.0.0:8002"), std::string::npos)
        << errors[0].Text;
}

TEST(CommEngineOnAuctionPorts, UnreachableLoginServerAndClockAreReportedWithThePlatformCode)
{
    // Both the TCP connect and the unicast send to this address fail. Each error carries
    // EHOSTUNREACH in Port and names the address, and neither connected nor dataOut follows.
    const std::string unreachable = "127.0.0.99";
    TClientAndAuction run;
    run.Client->ConnectPeer(4, unreachable);
    ASSERT_TRUE(run.Client.WaitFor("error"));
    run.Client->SendData(2, unreachable, 8001, Volm3Message("BR", "7;41;0;12;ABC;"));
    ASSERT_TRUE(run.Client.WaitFor("error", 2));
    const auto errors = run.Client.Of("error");
    for (const auto& error : errors) {
        SCOPED_TRACE(error.Text);
        EXPECT_EQ(error.Port, EHOSTUNREACH);
        EXPECT_NE(error.Text.find(unreachable), std::string::npos);
    }
    EXPECT_TRUE(run.Client.Of("connected").empty());
    EXPECT_TRUE(run.Client.Of("dataOut").empty());
}
