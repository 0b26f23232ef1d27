/*
 * Exercises the ZARNWire helpers on whole datagrams. Acknowledgement builds the ACK reply for an
 * ordinary message and returns an empty string for anything else. ReadControl sorts connection
 * control messages and takes out the peer's name. Message frames a trigger and body through
 * ComposeControlMessage for both ordinary and control triggers.
 */
#include "zarnwire.h"

#include "zarncodec.h"

#include <gtest/gtest.h>

using namespace ZARNWire;

namespace {

std::string Message(const std::string& Trigger, const std::string& Body)
{
    return ComposeControlMessage(Trigger, Body);
}

} // namespace

TEST(Acknowledgement, EchoesSerialAndRepeatCountWithTheSendersDelimiter)
{
    // The reply drops the first header field and echoes the next two: the body "7;41;2;12;ABC;"
    // gives "41;2;". A body delimited by "|" is echoed with "|".
    EXPECT_EQ(Acknowledgement(Message("BR", "7;41;2;12;ABC;")),
        std::string(1, ACK) + Message("BR", "41;2;"));
    EXPECT_EQ(
        Acknowledgement(Message("BR", "7|41|0|x|")), std::string(1, ACK) + Message("BR", "41|0|"));
    // No fields still has a header to acknowledge.
    EXPECT_EQ(
        Acknowledgement(Message("rtr", "-1;0;1;")), std::string(1, ACK) + Message("rtr", "0;1;"));
}

TEST(Acknowledgement, NothingForWhatIsNoOrdinaryMessage)
{
    const struct {
        const char* Name;
        std::string Datagram;
    } cases[] = {
        { "an acknowledgement", std::string(1, ACK) + Message("BR", "41;2;") },
        { "a control message", Message("_UCI", "ABC") },
        { "no SOH",
            "BR\x02"
            "7;41;2;x;\x03\x10" },
        { "no ETX",
            std::string("\x01"
                        "BR\x02"
                        "7;41;2;x;") },
        { "header of two numbers", Message("BR", "41;2;") },
        { "header not numbers", Message("BR", "a;b;c;d;") },
        { "empty trigger", Message("", "7;41;2;x;") },
        { "empty datagram", "" },
    };
    // Every case must give an empty reply, including a header of only two numbers, because a third
    // is needed for the echo.
    for (const auto& c : cases)
        EXPECT_EQ(Acknowledgement(c.Datagram), "") << c.Name;
}

TEST(ReadControl, NamesThePeerFromGreetingAndAnswer)
{
    const struct {
        const char* Name;
        std::string Message;
        TControl Kind;
        std::string PeerName;
    } cases[] = {
        { "greeting", Message("_UCI", "ABC"), TControl::Greeting, "ABC_8001" },
        { "answer", Message("_UCC", "3;127.0.0.2;MEZO"), TControl::Answer, "MEZO" },
        { "answer, other delimiter", Message("_UCC", "-1|127.0.0.2|MEZO"), TControl::Answer,
            "MEZO" },
        { "answer without a name", Message("_UCC", "3;127.0.0.2"), TControl::Answer, "" },
        { "farewell", Message("_UCO", "ABC"), TControl::Farewell, "" },
        { "notice", Message("_UCT", ";ABC"), TControl::None, "" },
        { "ordinary message", Message("LA", "0;0;1;"), TControl::None, "" },
        { "cut short",
            "\x01_UCI\x02"
            "ABC",
            TControl::None, "" },
    };
    for (const auto& c : cases) {
        // A greeting names the peer by its body joined to the given port, so "ABC" and 8001 give
        // "ABC_8001". An answer takes its third field, and a farewell or notice gives no name.
        const TControlNote note = ReadControl(c.Message, 8001);
        EXPECT_EQ(note.Kind, c.Kind) << c.Name;
        EXPECT_EQ(note.PeerName, c.PeerName) << c.Name;
    }
}
