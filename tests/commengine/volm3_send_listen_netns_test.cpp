/*
 * Runs volm3 listen as a peer and, for each kind of connection, a volm3 send process from its own
 * loopback source address, then compares the sender's dataOut lines with what the listener
 * reports. Distinct source addresses let every check on the listener filter its lines by sender.
 * Further tests check exit statuses: 1 with one error line when a connection is refused or a port
 * is taken, and 2 with one standard-error line and no JSON output for bad arguments. The network
 * tests skip unless only loopback is up.
 */
#include "peerprocess.h"

#include <gtest/gtest.h>

#include <algorithm>

// `volm3 send` to `volm3 listen`, each in its own process, on the auction's
// ports. Runs in a private network namespace.

namespace {

// The connection IDs the tools report under "connection".
enum : int { Multicast = 0, Unicast = 2, Tcp = 4 };

QStringList Strings(const std::vector<std::string>& Texts)
{
    QStringList list;
    for (const auto& text : Texts)
        list << QString::fromStdString(text);
    return list;
}

} // namespace

TEST(Volm3SendToListen, EveryKindOfConnectionDeliversOnceAndSendWaitsUntilAllHasLeft)
{
    if (!OnlyLoopbackUp())
        GTEST_SKIP() << "runs in a private network namespace only";
    TPeerProcess peer({ "listen", "--network-id", "PEER", "--tcp-server", "127.0.0.2:8003",
        "--unicast", "127.0.0.2:8001", "--multicast", "239.192.0.7:8002" });
    // The listener must have opened every connection before a sender starts, or the sender could
    // find nothing listening.
    ASSERT_TRUE(peer.WaitReady()) << peer.Stderr();

    const struct {
        std::vector<std::string> Destination;
        std::string From;
        int ConnectionID;
        // Reliable unicast goes out three times; every other case once.
        int Transmissions;
    } cases[] = {
        { { "--tcp", "127.0.0.2:8003" }, "127.0.0.5", Tcp, 1 },
        { { "--unicast", "127.0.0.2:8001" }, "127.0.0.6", Unicast, 1 },
        { { "--unicast", "127.0.0.2:8001", "--reliable" }, "127.0.0.7", Unicast, 3 },
        { { "--multicast", "239.192.0.7:8002" }, "127.0.0.8", Multicast, 1 },
        // Reliable means nothing more over TCP.
        { { "--tcp", "127.0.0.2:8003", "--reliable" }, "127.0.0.9", Tcp, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Destination[0] + " from " + c.From);
        // Selects the listener's lines from this case's sender only.
        auto fromThere = [&](const QJsonObject& Line) { return Text(Line, "address") == c.From; };
        TPeerProcess send(QStringList { "send", "--network-id", "SENDER", "--from",
                              QString::fromStdString(c.From) }
            + Strings(c.Destination) + QStringList { "--", "KX", "-1", "two words" });
        // Send exits 0 only after everything has left, so its dataOut lines are complete here.
        ASSERT_EQ(send.WaitForExit(), 0) << send.Stderr();

        const auto out = send.Of("dataOut", Trigger("KX"));
        ASSERT_EQ(out.size(), static_cast<std::size_t>(c.Transmissions));
        // Repeats keep the first transmission's serial and number repeatCount from 0.
        for (int i = 0; i < c.Transmissions; ++i) {
            EXPECT_EQ(Number(out[i], "connection"), c.ConnectionID);
            EXPECT_EQ(Number(out[i], "serial"), Number(out[0], "serial"));
            EXPECT_EQ(Number(out[i], "repeatCount"), i);
        }
        ASSERT_TRUE(peer.WaitFor("message", 1, fromThere));
        // The repeats the datagrams bring in are not shown as further messages.
        ASSERT_TRUE(peer.WaitFor("dataIn", c.Transmissions,
            [&](const QJsonObject& Line) { return fromThere(Line) && Trigger("KX")(Line); }));
        // The listener reports one message for the send, however many datagrams arrived.
        const QJsonObject message = peer.Of("message", fromThere)[0];
        EXPECT_EQ(Number(message, "connection"), c.ConnectionID);
        EXPECT_EQ(Text(message, "trigger"), "KX");
        EXPECT_EQ(Fields(message), (std::vector<std::string> { "-1", "two words" }));
        if (c.ConnectionID == Multicast)
            continue;
        // A greeted peer: named by its greeting, its datagrams acknowledged on unicast.
        const std::string name = "SENDER_" + std::to_string(Number(message, "port"));
        EXPECT_EQ(Text(message, "networkId"), name);
        const auto acks = peer.Of("dataOut",
            [&](const QJsonObject& Line) { return fromThere(Line) && Trigger("KX", true)(Line); });
        // Only unicast datagrams are acknowledged, once per transmission; TCP gets none.
        EXPECT_EQ(acks.size(), c.ConnectionID == Unicast ? out.size() : 0u);
        if (c.ConnectionID == Tcp) {
            // The sender closing its TCP connection shows as a disconnect under the greeted name.
            ASSERT_TRUE(peer.WaitFor("disconnected", 1, fromThere));
            EXPECT_EQ(Text(peer.Of("disconnected", fromThere)[0], "networkId"), name);
        }
    }
    // One message per case over the whole run, and no error lines.
    EXPECT_EQ(peer.Of("message").size(), std::size(cases));
    EXPECT_TRUE(peer.Of("error").empty());
    EXPECT_EQ(peer.Terminate(), 0) << peer.Stderr();
}

TEST(Volm3SendToListen, FailuresToSendOrListenEndWithStatus1)
{
    if (!OnlyLoopbackUp())
        GTEST_SKIP() << "runs in a private network namespace only";
    // Nothing listens yet, so the TCP connect is refused and send ends with 1 before sending
    // anything.
    TPeerProcess refused(
        { "send", "--network-id", "SENDER", "--tcp", "127.0.0.2:8003", "--", "KX", "1" });
    EXPECT_EQ(refused.WaitForExit(), 1);
    const auto errors = refused.Of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(Number(errors[0], "code"), 111); // ECONNREFUSED
    EXPECT_TRUE(refused.Of("dataOut").empty());

    TPeerProcess first({ "listen", "--network-id", "A", "--tcp-server", "127.0.0.2:8003" });
    ASSERT_TRUE(first.WaitReady());
    // The second listener cannot bind the same TCP server address and ends without reporting
    // ready.
    TPeerProcess second({ "listen", "--network-id", "B", "--tcp-server", "127.0.0.2:8003" });
    EXPECT_EQ(second.WaitForExit(), 1);
    ASSERT_EQ(second.Of("error").size(), 1u);
    EXPECT_EQ(Number(second.Of("error")[0], "code"), 98); // EADDRINUSE
    EXPECT_TRUE(second.Of("ready").empty());
    EXPECT_EQ(first.Terminate(), 0);
}

TEST(Volm3PeerCommands, BadArgumentsAreOneLineOnStandardErrorAndStatus2)
{
    // Each case lacks, doubles or misformats something: no destination or network ID, two
    // destinations, no trigger, a missing or zero port, a host name instead of an address, a
    // multicast address for unicast and the reverse, a bad source, an unknown option, a port above
    // 65535, or a trailing argument.
    const std::vector<std::vector<std::string>> cases = {
        { "send" },
        { "send", "--tcp", "127.0.0.2:8003", "KX" },
        { "send", "--network-id", "S", "KX" },
        { "send", "--network-id", "S", "--tcp", "127.0.0.2:8003", "--unicast", "127.0.0.2:8001",
            "KX" },
        { "send", "--network-id", "S", "--tcp", "127.0.0.2:8003" },
        { "send", "--network-id", "S", "--tcp", "127.0.0.2", "KX" },
        { "send", "--network-id", "S", "--tcp", "127.0.0.2:0", "KX" },
        { "send", "--network-id", "S", "--tcp", "localhost:8003", "KX" },
        { "send", "--network-id", "S", "--unicast", "239.192.0.7:8001", "KX" },
        { "send", "--network-id", "S", "--multicast", "127.0.0.2:8002", "KX" },
        { "send", "--network-id", "S", "--tcp", "127.0.0.2:8003", "--from", "nowhere", "KX" },
        { "send", "--network-id", "S", "--tcp", "127.0.0.2:8003", "--bogus", "KX" },
        { "listen", "--network-id", "L" },
        { "listen", "--tcp-server", "127.0.0.2:8003" },
        { "listen", "--network-id", "L", "--unicast", "127.0.0.2:65536" },
        { "listen", "--network-id", "L", "--multicast", "127.0.0.2:8002" },
        { "listen", "--network-id", "L", "--tcp-server", "127.0.0.2:8003", "extra" },
    };
    // No skip here, since argument checks end before any network is used.
    for (const auto& args : cases) {
        SCOPED_TRACE(Strings(args).join(' ').toStdString());
        TPeerProcess run(Strings(args));
        EXPECT_EQ(run.WaitForExit(), 2);
        EXPECT_TRUE(run.Lines().empty());
        const std::string err = run.Stderr();
        // rfind from position 0 checks that standard error starts with "volm3 ", the command and
        // ": ".
        EXPECT_EQ(err.rfind("volm3 " + args[0] + ": ", 0), 0u) << err;
        // The message is exactly one line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}
