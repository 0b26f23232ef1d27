/*
 * Checks the volm3 tool's dispatch and routes commands by running them as separate processes.
 * Composed builds a message through the compose command, dispatch reads it from standard input and
 * must print one JSON line, and routes must print a fixed list of routes.
 */
#include "toolrunner.h"

#include <gtest/gtest.h>

namespace {

// Any compose failure is recorded as a failed expectation, and the output is returned anyway.
std::string Composed(const std::vector<std::string>& Args)
{
    std::vector<std::string> args = { "compose" };
    args.insert(args.end(), Args.begin(), Args.end());
    const ToolResult result = RunTool(args);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return result.Out;
}

} // namespace

TEST(Volm3Dispatch, PrintsTheEventWithTypedParameters)
{
    // Each case gives dispatch options, the message to compose and the one line expected. The
    // two-field "LgM" leaves the other parameters empty, 0 or false, and a TimeStamp of -1 prints
    // as 4294967295, which is 2^32 - 1. "--unassigned" changes the reported event:
    // OnClockInfoMulticast becomes its TDL form, and with OnPriceChangeTDL unassigned, "PC" gives
    // a null event, as the unknown trigger "XYZ" does.
    const struct {
        std::vector<std::string> Options;
        std::vector<std::string> Message;
        std::string Line;
    } cases[] = {
        { { "--sender", "KLOK3", "--receiver", "B1" }, { "PC", "3", "1250" },
            R"({"event": "OnPriceChangeTDL", "SenderID": "KLOK3", "ReceiverID": "B1", "ClockID": 3, )"
            R"("Price": 1250, "StepValue": 0})" },
        { { "--connection-type", "3" }, { "--connection-type", "3", "rta", "MEZO", "5", "-1" },
            R"({"event": "OnRoundTripAnswer", "SenderID": "", "ReceiverID": "", "ClusterID": "MEZO", )"
            R"("AanvraagID": 5, "TimeStamp": 4294967295})" },
        { {}, { "LgM", "4", "Veiling", "V", "t", "127.0.0.9", "", "F", "K4" },
            R"({"event": "OnClockInfoMulticast", "SenderID": "", "ReceiverID": "", "ClockID": 4, )"
            R"("AuctionName": "Veiling", "AuctionShortName": "V", "AuctionHasLists": true, )"
            R"("IPAddressClock": "127.0.0.9", "GenginePrivateIP": "", "Stacks": false, "ClusterID": "K4"})" },
        { { "--unassigned", "OnClockInfoMulticast" }, { "LgM", "4" },
            R"({"event": "OnClockInfoMulticastTDL", "SenderID": "", "ReceiverID": "", "ClockID": 4, )"
            R"("AuctionName": "", "AuctionShortName": "", "AuctionHasLists": false, )"
            R"("IPAddressClock": "", "GenginePrivateIP": "", "Stacks": false, "ClusterID": ""})" },
        { {}, { "OS", "x" }, R"({"event": "OnOutOfSyncTDL", "SenderID": "", "ReceiverID": ""})" },
        { { "--unassigned", "OnPriceChangeTDL", "--unassigned", "OnAuctionClosedTDL" },
            { "PC", "3", "1250" }, R"({"event": null})" },
        { {}, { "XYZ", "1" }, R"({"event": null})" },
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = { "dispatch" };
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        // The composed datagram becomes dispatch's standard input.
        const ToolResult result = RunTool(args, Composed(c.Message));
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Out, c.Line + "\n");
    }
}

// An unknown event name is refused with status 2 and a fixed error line, text without message
// framing gives status 1 with no output, and connection type 4 gives status 2.
TEST(Volm3Dispatch, RejectsBadInput)
{
    const ToolResult unknownEvent = RunTool({ "dispatch", "--unassigned", "OnNothing" });
    EXPECT_EQ(unknownEvent.ExitCode, 2);
    EXPECT_EQ(unknownEvent.Err, "volm3 dispatch: unknown event OnNothing\n");
    const ToolResult notAMessage = RunTool({ "dispatch" }, "PC;3;1250");
    EXPECT_EQ(notAMessage.ExitCode, 1);
    EXPECT_TRUE(notAMessage.Out.empty());
    EXPECT_EQ(RunTool({ "dispatch", "--connection-type", "4" }).ExitCode, 2);
}

TEST(Volm3Routes, PrintsTheTwentyEightRoutesInOrder)
{
    const ToolResult result = RunTool({ "routes" });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    std::vector<std::string> lines;
    // end is declared in the loop header and each line runs up to its '\n', so any text after the
    // last newline is ignored.
    for (std::size_t p = 0, end; (end = result.Out.find('\n', p)) != std::string::npos; p = end + 1)
        lines.push_back(result.Out.substr(p, end - p));
    // The first entry, entry 20 (zero-based) and the last entry pin the order of the routes.
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines.front(),
        R"({"trigger": "abi", "applicationType": 3, "connectionID": 2, "scrambled": false})");
    EXPECT_EQ(lines[20],
        R"({"trigger": "li", "applicationType": 0, "connectionID": 4, "scrambled": true})");
    EXPECT_EQ(lines.back(),
        R"({"trigger": "rtr", "applicationType": 0, "connectionID": 4, "scrambled": false})");
}
