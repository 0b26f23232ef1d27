/*
 * Checks the peer table TZARNConnectedUsersCollection keeps: how client numbers are handed out and
 * reused, how users are added, updated and found by network ID, address or port, how each user's
 * connection records carry serial counters, and how multicast groups are assigned. A user may hold
 * several records for one connection ID, and lookups differ in whether they return the earliest or
 * the newest. OnLog and OnReconnect are set by the tests to watch side effects, and MaximumUsers
 * and MaximumRecordsPerConnection bound how far the table grows.
 */
#include "zarnconnectedusers.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

TEST(ConnectedUsers, ClientNumbersCountUpAndReuseTheLastFreedOne)
{
    // Numbers start at 1 and follow the order of adding, whatever application type is passed.
    TZARNConnectedUsersCollection users;
    users.AddUser("A", "127.0.0.2", 0);
    users.AddUser("B", "127.0.0.3", 1);
    users.AddUser("C", "127.0.0.4", 3);
    EXPECT_EQ(users.FindByNetworkID("A")->ClientNumber, 1);
    EXPECT_EQ(users.FindByNetworkID("B")->ClientNumber, 2);
    EXPECT_EQ(users.FindByNetworkID("C")->ClientNumber, 3);

    users.RemoveUser("B");
    // FreeClientNumber reports the number the removed user gave up until an add takes it; -1 means
    // none is waiting.
    EXPECT_EQ(users.FreeClientNumber(), 2);
    users.AddUser("D", "127.0.0.5", 3);
    EXPECT_EQ(users.FindByNetworkID("D")->ClientNumber, 2);
    EXPECT_EQ(users.FreeClientNumber(), -1);
}

// Each step adds (+) or removes (-) a user; the numbers of the added users in
// order. The freed number comes back and counting goes on from it, passing
// over a number a present user holds.
TEST(ConnectedUsers, ClientNumbersFollowTheFreedNumberAndStayUnique)
{
    // In the first case C frees 3, then B frees 2; only the later freed number is kept, so D gets
    // 2 and E counts on to the free 3. In the second, E skips 3, still held by C, and gets 4.
    // LastClientNumber ends at the number the last added user received.
    const struct {
        std::vector<std::string> Steps;
        std::vector<int> Numbers;
        int Last;
    } cases[] = {
        { { "+A", "+B", "+C", "-C", "-B", "+D", "+E" }, { 1, 2, 3, 2, 3 }, 3 },
        { { "+A", "+B", "+C", "-B", "+D", "+E" }, { 1, 2, 3, 2, 4 }, 4 },
        { { "+A", "+B", "+C", "-A", "+D", "+E" }, { 1, 2, 3, 1, 4 }, 4 },
        { { "+A", "+B", "-A", "-B", "+C", "+D" }, { 1, 2, 2, 3 }, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Steps));
        TZARNConnectedUsersCollection users;
        std::vector<int> numbers;
        for (const auto& step : c.Steps) {
            const std::string id = step.substr(1);
            if (step[0] == '-') {
                users.RemoveUser(id);
                continue;
            }
            // Every add uses the same address and type, so only the order of steps decides the
            // numbers.
            users.AddUser(id, "127.0.0.2", 3);
            numbers.push_back(users.FindByNetworkID(id)->ClientNumber);
        }
        EXPECT_EQ(numbers, c.Numbers);
        EXPECT_EQ(users.LastClientNumber(), c.Last);
    }
}

TEST(ConnectedUsers, AddKeepsAndUpdateChangesTypeButNeverAddress)
{
    TZARNConnectedUsersCollection users;
    std::vector<std::string> log;
    users.OnLog = [&](const std::string& Text) { log.push_back(Text); };
    // AddUser returns the user's position in the table (A at 0, B at 1), not its client number; a
    // known ID returns its position and keeps its address and type.
    EXPECT_EQ(users.AddUser("A", "127.0.0.2", 0), 0);
    EXPECT_EQ(users.AddUser("B", "127.0.0.3", 1), 1);
    EXPECT_EQ(users.AddUser("A", "127.0.0.9", 3), 0);
    EXPECT_EQ(users.FindByNetworkID("A")->IPAddress, "127.0.0.2");
    EXPECT_EQ(users.FindByNetworkID("A")->ApplicationType, 0);

    // UpdateUser returns 1 when the network ID is found; it changes the type to 3 but keeps the
    // stored address and only logs the new one.
    EXPECT_EQ(users.UpdateUser("A", "127.0.0.9", 3), 1);
    EXPECT_EQ(users.FindByNetworkID("A")->ApplicationType, 3);
    EXPECT_EQ(users.FindByNetworkID("A")->IPAddress, "127.0.0.2");
    EXPECT_EQ(log,
        (std::vector<std::string> { "UpdateUser: A/127.0.0.9/3", "UpdateUser: A gevonden",
            "UpdateUser: Geupdate = A 3 oude ip=127.0.0.2" }));

    // Found by address when the network ID is unknown: it takes the new ID.
    log.clear();
    // Returns 2 when the user is found by address instead; the record takes the new ID, so the old
    // one no longer finds it.
    EXPECT_EQ(users.UpdateUser("B2", "127.0.0.3", 1), 2);
    EXPECT_EQ(users.FindByNetworkID("B"), nullptr);
    ASSERT_NE(users.FindByNetworkID("B2"), nullptr);
    EXPECT_EQ(log[1], "UpdateUser: B2 niet gevonden. zoeken op ip");

    log.clear();
    // Returns -1 when neither ID nor address is known; no user is created.
    EXPECT_EQ(users.UpdateUser("X", "127.0.0.77", 1), -1);
    EXPECT_EQ(log.back(), "UpdateUser: X nog niet gevonden");
}

TEST(ConnectedUsers, ReconnectionAddsASecondRecord)
{
    TZARNConnectedUsersCollection users;
    std::vector<std::tuple<int, std::string, int>> reconnects;
    users.OnReconnect = [&](int Conn, const std::string& Address, int Port) {
        reconnects.emplace_back(Conn, Address, Port);
    };
    int client = -1;
    // The first record on connection ID 2 reports no reconnect.
    users.UserConnected("P", "127.0.0.2", -1, 2, client, 8001);
    EXPECT_EQ(client, 1) << "client ID -1 becomes the client number";
    EXPECT_TRUE(reconnects.empty());
    int second = 44;
    // A second record on the same connection reports a reconnect with the earlier record's port
    // 8001 and leaves the passed client ID 44 unchanged.
    users.UserConnected("P", "127.0.0.2", -1, 2, second, 9000);
    EXPECT_EQ(second, 44);
    ASSERT_EQ(reconnects.size(), 1u);
    EXPECT_EQ(reconnects[0], std::make_tuple(2, std::string("127.0.0.2"), 8001));

    TZARNConnectedUserItem& user = *users.FindByNetworkID("P");
    ASSERT_EQ(user.Connections.size(), 2u);
    // FindConnection returns the newest record for a connection ID and ConnectionByID the
    // earliest; serial counting and LastReceived go through the earliest.
    EXPECT_EQ(user.FindConnection(2)->Port, 9000);
    EXPECT_EQ(user.ConnectionByID(2)->Port, 8001);
    // GlobSerial starts at -1, so the first serial handed out is 0.
    EXPECT_EQ(user.NextSerial(2), 0);
    EXPECT_EQ(user.NextSerial(2), 1);
    EXPECT_EQ(user.ConnectionByID(2)->GlobSerial, 1);
    EXPECT_EQ(user.FindConnection(2)->GlobSerial, -1);
    user.SetLastReceived(2, 17);
    EXPECT_EQ(user.LastReceived(2), 17);
    EXPECT_EQ(user.FindConnection(2)->LastRec, -1);
    EXPECT_EQ(user.LastReceived(4), 0) << "no record";
    // NextSerial likewise answers 0 when there is no record to count in.
    EXPECT_EQ(user.NextSerial(4), 0);
}

TEST(ConnectedUsers, NextSerialWrapsAfter99998)
{
    TZARNConnectedUsersCollection users;
    users.AddUser("P", "127.0.0.2", 3);
    users.AddUserConnection("P", 2, 1, -1);
    // From 99997 the next two serials are 99998 and then 0, so 99998 is the highest serial used.
    users.FindByNetworkID("P")->ConnectionByID(2)->GlobSerial = 99997;
    EXPECT_EQ(users.FindByNetworkID("P")->NextSerial(2), 99998);
    EXPECT_EQ(users.FindByNetworkID("P")->NextSerial(2), 0);
    // Adding a record for an unknown network ID returns -1.
    EXPECT_EQ(users.AddUserConnection("nobody", 2, 1, -1), -1);
}

TEST(ConnectedUsers, FindByAddressAndPortPrefersNewestAndMatchesDefaultPort)
{
    TZARNConnectedUsersCollection users;
    users.AddUser("OLD", "127.0.0.2", 3);
    users.AddUserConnection("OLD", 2, 1, 8001);
    users.AddUser("NEW", "127.0.0.2", 3);
    users.AddUserConnection("NEW", 2, 1, 8001);
    users.AddUser("ANY", "127.0.0.3", 3);
    users.AddUserConnection("ANY", 2, 1, -1);

    // Two users share address and port; the one added later is returned.
    EXPECT_EQ(users.FindByAddressAndPort("127.0.0.2", 8001)->NetworkID, "NEW");
    EXPECT_EQ(users.FindByAddressAndPort("127.0.0.2", 8002), nullptr);
    // A record with port -1 matches any port asked for.
    EXPECT_EQ(users.FindByAddressAndPort("127.0.0.3", 12345)->NetworkID, "ANY");
    // FindByAddress returns the first user added at that address.
    EXPECT_EQ(users.FindByAddress("127.0.0.2")->NetworkID, "OLD");

    // Once NEW has no record on 8001, the search falls back to OLD.
    users.FindByNetworkID("NEW")->RemoveConnectionByPort(8001);
    EXPECT_EQ(users.FindByAddressAndPort("127.0.0.2", 8001)->NetworkID, "OLD");
}

TEST(ConnectedUsers, MulticastAssignments)
{
    TZARNConnectedUsersCollection users;
    // The same group may be assigned to the same user on another connection, and one connection
    // may carry several groups for a user.
    users.AddMulticast("K1", 0, "239.1.1.1");
    users.AddMulticast("K1", 1, "239.1.1.1");
    users.AddMulticast("K1", 0, "239.1.1.2");
    try {
        users.AddMulticast("K1", 0, "239.1.1.1");
        FAIL() << "a group already assigned on the connection must be refused";
    } catch (const EZARNConnectedUsers& e) {
        EXPECT_STREQ(
            e.what(), "[K1] Adding multicast group 239.1.1.1 - already assigned for user K1");
    }
    // A group already held by another user is refused.
    EXPECT_THROW(users.AddMulticast("K2", 1, "239.1.1.1"), EZARNConnectedUsers);

    // GroupOf answers the earliest group assigned to the user on that connection, or an empty
    // string.
    EXPECT_EQ(users.GroupOf(0, "K1"), "239.1.1.1");
    EXPECT_EQ(users.GroupOf(0, "K2"), "");
    std::vector<TZARNUserMulticast> list { { 9, "stale", "x" } };
    // The list is emptied before filling, so the stale entry is gone and K1's three assignments
    // remain; a null list returns false.
    EXPECT_TRUE(users.GetMulticastAssignments("K1", &list));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_FALSE(users.GetMulticastAssignments("K1", nullptr));

    users.RemoveMulticast("K1", 0, "239.1.1.1");
    // Removing the first assignment makes the next one on connection 0 the answer.
    EXPECT_EQ(users.GroupOf(0, "K1"), "239.1.1.2");
}

TEST(ConnectedUsers, DumpLayout)
{
    TZARNConnectedUsersCollection users;
    users.AddUser("K1", "127.0.0.2", 3);
    users.AddUserConnection("K1", 2, 5, 8001);
    users.AddMulticast("K1", 0, "239.1.1.1");
    std::string text;
    users.Dump(text);
    // Lines end in \r\n; a user line shows network ID, address and application type, its records
    // are indented below, and a blank line separates users from the multicast list of user, group
    // and connection ID.
    EXPECT_EQ(text,
        "TZARNConnectedUserItem : K1 127.0.0.2 (3):\r\n"
        "  ConnID=2 ClientID=5 RemoteID=0 Port=8001 GlobSerial=-1 LastRec=-1\r\n"
        "\r\n"
        "==========[multicast]==========\r\n"
        "K1 - 239.1.1.1 (0)\r\n");
}

TEST(ConnectedUsers, TableStaysBoundedAgainstPeersThatKeepNamingThemselves)
{
    TZARNConnectedUsersCollection users;
    // All users share one address; only the network IDs differ.
    for (int i = 0; i < MaximumUsers; ++i)
        users.AddUser("P" + std::to_string(i), "127.0.0.2", -1);
    EXPECT_THROW(users.AddUser("ONE_TOO_MANY", "127.0.0.2", -1), EZARNConnectedUsers);
    // Finding an existing ID does not count against the limit and returns its position, 7.
    EXPECT_EQ(users.AddUser("P7", "127.0.0.2", -1), 7) << "known users are still found";

    // 100 records on connection 2, ports 1 to 100, then one on connection 4; the bound applies per
    // connection ID, so connection 4's record is still added.
    for (int port = 1; port <= 100; ++port)
        users.AddUserConnection("P0", 2, port, port);
    users.AddUserConnection("P0", 4, 1, 8003);
    const TZARNConnectedUserItem& user = *users.FindByNetworkID("P0");
    EXPECT_EQ(user.Connections.size(), static_cast<std::size_t>(MaximumRecordsPerConnection) + 1);
    EXPECT_EQ(user.Connections.front().Port, 1) << "the earliest record owns the serials";
    // The newest record on connection 2, port 100, stays just before connection 4's record.
    EXPECT_EQ(user.Connections[user.Connections.size() - 2].Port, 100);
}
