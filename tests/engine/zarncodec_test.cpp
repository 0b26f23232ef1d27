/*
 * Pins down the ZARN datagram layout by composing and parsing concrete byte strings. A datagram is
 * a leading \x01, the trigger, \x02, a header of route numbers whose count depends on the
 * connection type, delimited fields, \x03 and one checksum byte. Message builds a TZARNMessage
 * from route values, and Parse wraps ParseDatagram so each case reads as one call. Composed
 * datagrams are fed back to the parser to show both directions agree, including scrambled fields
 * and MaskFields, which hides chosen fields while keeping the framing.
 */
#include "zarncodec.h"
#include "zarnutil.h"

#include "fieldtexts.h"

#include <gtest/gtest.h>

namespace {

using Type = TZARNConnectionType;

// Fills only the trigger, the fields and the four route numbers; every other route setting keeps
// the TZARNMessage default, which is why tests switch Scrambled on afterwards.
TZARNMessage Message(Type ConnectionType, const std::string& Trigger, TVariantArray Fields,
    int ClientNumber = 0, int Serial = 0, int RepeatCount = 0)
{
    TZARNMessage msg;
    msg.Trigger = Trigger;
    msg.Data = std::move(Fields);
    msg.RouteInformation.ConnectionType = ConnectionType;
    msg.RouteInformation.ClientNumber = ClientNumber;
    msg.RouteInformation.Serial = Serial;
    msg.RouteInformation.RepeatCount = RepeatCount;
    return msg;
}

// Tests judge the outcome only through RouteInformation.Valid on the returned message; the
// delimiter defaults to ';' like the composed datagrams.
TZARNMessage Parse(const std::string& Datagram, Type ConnectionType, char Delimiter = ';')
{
    TZARNMessage msg;
    ParseDatagram(Datagram, ConnectionType, Delimiter, msg);
    return msg;
}

} // namespace

TEST(ComposeDatagram, WorkedExamples)
{
    // A number and a string: both are written as plain text between delimiters.
    const TVariantArray fields { std::int64_t { 12 }, std::string("ABC") };
    // Multicast writes two header numbers as 0;0 whatever ClientNumber 9, Serial 5 and RepeatCount
    // 1 hold.
    EXPECT_EQ(ComposeDatagram(Message(Type::Multicast, "bst", fields, 9, 5, 1), ';'),
        "\x01"
        "bst\x02"
        "0;0;12;ABC;\x03\xBF");
    // Unicast writes three header numbers, ClientNumber;Serial;RepeatCount, here 7;0;0.
    EXPECT_EQ(ComposeDatagram(Message(Type::Unicast, "bst", fields, 7, 0, 0), ';'),
        "\x01"
        "bst\x02"
        "7;0;0;12;ABC;\x03\xB3");
    // TCPClient writes Serial;RepeatCount (31;2) and leaves out the client number 7; the checksum
    // covers the body from after \x02 through \x03, so it is rebuilt here from exactly that slice.
    EXPECT_EQ(ComposeDatagram(Message(Type::TCPClient, "bst", fields, 7, 31, 2), ';'),
        std::string("\x01"
                    "bst\x02"
                    "31;2;12;ABC;\x03")
            + static_cast<char>(MessageChecksum("31;2;12;ABC;\x03")));
    // A control message has no header numbers: its body text goes between \x02 and \x03 as given,
    // with the same checksum rule.
    EXPECT_EQ(ComposeControlMessage("_UCC", "5;10.1.2.3;ABC"),
        std::string("\x01_UCC\x02"
                    "5;10.1.2.3;ABC\x03")
            + static_cast<char>(MessageChecksum("5;10.1.2.3;ABC\x03")));
}

TEST(ComposeDatagram, NegativeNumbersOtherDelimiterAndScrambling)
{
    TZARNMessage msg
        = Message(Type::Unicast, "x", { std::int64_t { -3 }, std::string("a") }, -1, 4, 0);
    // substr(3, 13) skips \x01, the one-letter trigger and \x02 and takes the 13 bytes up to and
    // including \x03; header numbers and fields all use '|', and negatives keep their minus sign.
    EXPECT_EQ(ComposeDatagram(msg, '|').substr(3, 13), "-1|4|0|-3|a|\x03");

    // With Scrambled set, only the three unicast header numbers stay readable; from index 7 the
    // field text starts with an escape byte and no ';' is left in it.
    msg.RouteInformation.Scrambled = true;
    const std::string datagram = ComposeDatagram(msg, ';');
    // Drops the three leading bytes and the trailing \x03 and checksum byte, leaving header plus
    // scrambled fields.
    const std::string body = datagram.substr(3, datagram.size() - 5);
    EXPECT_EQ(body.substr(0, 7), "-1;4;0;");
    EXPECT_EQ(body[7], zarn::ESC);
    EXPECT_EQ(body.find(';', 7), std::string::npos) << "delimiters of the fields are scrambled too";
    // The checksum is taken over the scrambled bytes as sent, plus \x03.
    EXPECT_EQ(static_cast<unsigned char>(datagram.back()),
        MessageChecksum(std::string_view(datagram).substr(3, datagram.size() - 4)));

    // Parsing undoes the scrambling; fields come back as text, so the number -3 reads as "-3".
    const TZARNMessage back = Parse(datagram, Type::Unicast);
    ASSERT_TRUE(back.RouteInformation.Valid);
    EXPECT_EQ(Texts(back.Data), (std::vector<std::string> { "-3", "a" }));
}

TEST(ComposeDatagram, ZeroChecksumByteStaysPartOfTheDatagram)
{
    // A one-letter field equal to the checksum of the rest makes the checksum 0x00.
    const char letter = static_cast<char>(MessageChecksum("0;0;;\x03"));
    // If the letter were ';' it would split the field and change the datagram's shape, so the case
    // stops instead of testing something else.
    ASSERT_NE(letter, ';');
    const std::string datagram
        = ComposeDatagram(Message(Type::Multicast, "z", { std::string(1, letter) }), ';');
    // Three bytes of \x01, z and \x02, seven of "0;0;", the letter, ";" and \x03, and the checksum
    // byte: the zero byte counts as part of the string.
    EXPECT_EQ(datagram.size(), 3u + 7u + 1u);
    EXPECT_EQ(datagram.back(), '\0');
    // A zero checksum byte does not stop the parser from accepting the datagram.
    EXPECT_TRUE(Parse(datagram, Type::Multicast).RouteInformation.Valid);
}

TEST(ParseDatagram, HeaderNumbersByConnectionType)
{
    // Each literal ends in \x00, but converting a string literal to std::string stops at the first
    // zero byte, so these datagrams end at \x03 with no checksum byte and are still accepted.
    const struct {
        Type ConnectionType;
        std::string Datagram;
        int ClientNumber, Serial, RepeatCount;
        bool Reliable;
        std::vector<std::string> Fields;
    } cases[] = {
        { Type::Unicast,
            "\x01"
            "PC\x02"
            "7;12;1;500;T;\x03\x00",
            7, 12, 1, true, { "500", "T" } },
        { Type::TCPClient,
            "\x01"
            "PC\x02"
            "12;1;500;T;\x03\x00",
            0, 12, 1, false, { "500", "T" } },
        { Type::Multicast,
            "\x01"
            "PC\x02"
            "0;0;500;\x03\x00",
            0, 0, 0, false, { "500" } },
        { Type::Multicast,
            "\x01"
            "PC\x02"
            "x;-4;500;\x03\x00",
            0, 0, -4, false, { "500" } },
        { Type::Unicast,
            "\x01_UCC\x02"
            "5;10.1.2.3;ABC\x03\x00",
            0, 0, 0, true, { "5", "10.1.2.3", "ABC" } },
    };
    // Unicast reads ClientNumber;Serial;RepeatCount and TCPClient reads Serial;RepeatCount; on
    // multicast the 'x' leaves Serial at 0 and -4 becomes RepeatCount; the _UCC control datagram
    // reads no header, so 5 is a field.
    for (const auto& c : cases) {
        const TZARNMessage msg = Parse(c.Datagram, c.ConnectionType);
        SCOPED_TRACE(c.Datagram);
        ASSERT_TRUE(msg.RouteInformation.Valid);
        EXPECT_EQ(msg.RouteInformation.ClientNumber, c.ClientNumber);
        EXPECT_EQ(msg.RouteInformation.Serial, c.Serial);
        EXPECT_EQ(msg.RouteInformation.RepeatCount, c.RepeatCount);
        // Reliable follows the connection type: true for both unicast cases, the control datagram
        // included, false otherwise.
        EXPECT_EQ(msg.RouteInformation.Reliable, c.Reliable);
        EXPECT_FALSE(msg.RouteInformation.Acknowledge);
        EXPECT_EQ(Texts(msg.Data), c.Fields);
    }
}

TEST(ParseDatagram, InvalidDatagrams)
{
    // Every case is parsed as unicast; the acknowledgement's header is complete with Serial and
    // RepeatCount, so its failure shows that a datagram with no fields is refused.
    const std::string cases[] = {
        "",
        "\x01"
        "PC\x02"
        "0;0;500;", // no ETX
        "\x01"
        "PC\x02"
        "0;0;\x03\x10", // nothing after the header
        "\x01"
        "PC\x02\x03\x10", // nothing at all
        "\x01"
        "PC\x03\x10", // no STX: empty body
        std::string("\x06\x01"
                    "PC\x02"
                    "5;0;\x03\x10"), // acknowledgement without fields
    };
    for (const auto& datagram : cases)
        EXPECT_FALSE(Parse(datagram, Type::Unicast).RouteInformation.Valid) << datagram;
}

TEST(ParseDatagram, ChecksumIsNotVerifiedAndTrailingBytesAreDropped)
{
    // The byte after \x03 is taken as checksum whatever its value, "junk" after it is ignored, and
    // the trailing ';' after ABC adds no empty field.
    const TZARNMessage msg = Parse("\x01"
                                   "bst\x02"
                                   "0;0;12;ABC;\x03\x42junk",
        Type::Multicast);
    ASSERT_TRUE(msg.RouteInformation.Valid);
    EXPECT_EQ(msg.Trigger, "bst");
    EXPECT_EQ(Texts(msg.Data), (std::vector<std::string> { "12", "ABC" }));
}

// The explicit length 14 keeps the final \x00 checksum byte, which a plain literal conversion
// would drop.
TEST(ParseDatagram, AcknowledgementMarkAnywhereButInTheChecksum)
{
    // An acknowledgement of a unicast message carries only Serial and RepeatCount.
    TZARNMessage ack = Parse(std::string("\x06\x01"
                                         "BR\x02"
                                         "17;2;x;\x03\x00",
                                 14),
        Type::Unicast);
    // The leading \x06 before \x01 is what marks the acknowledgement; 17 and 2 fill Serial and
    // RepeatCount and "x" is its one field.
    ASSERT_TRUE(ack.RouteInformation.Valid);
    EXPECT_TRUE(ack.RouteInformation.Acknowledge);
    EXPECT_EQ(ack.RouteInformation.ClientNumber, 0);
    EXPECT_EQ(ack.RouteInformation.Serial, 17);
    EXPECT_EQ(ack.RouteInformation.RepeatCount, 2);

    // A checksum byte of 0x06 is no acknowledgement: the header keeps three numbers.
    const char letter = static_cast<char>(MessageChecksum("7;3;0;;\x03") ^ 0x06);
    const std::string body = std::string("7;3;0;") + letter + ";\x03";
    ASSERT_EQ(MessageChecksum(body), 0x06);
    const TZARNMessage msg = Parse("\x01"
                                   "PC\x02"
            + body + "\x06",
        Type::Unicast);
    ASSERT_TRUE(msg.RouteInformation.Valid);
    // In the checksum position \x06 is not read as the mark, so ClientNumber 7 is read as part of
    // a full unicast header.
    EXPECT_FALSE(msg.RouteInformation.Acknowledge);
    EXPECT_EQ(msg.RouteInformation.ClientNumber, 7);
    EXPECT_EQ(msg.RouteInformation.Serial, 3);
    EXPECT_EQ(Texts(msg.Data), (std::vector<std::string> { std::string(1, letter) }));
}

TEST(ParseDatagram, OtherDelimiterReadsHeaderButFieldsStillSplitAtSemicolon)
{
    // Header numbers 4, 9 and 1 split at '|', but fields split only at ';': "a" ends at the ';'
    // and the rest, "b|c|", stays one field with its trailing '|'.
    const TZARNMessage msg = Parse("\x01"
                                   "PC\x02"
                                   "4|9|1|a;b|c|\x03\x00",
        Type::Unicast, '|');
    ASSERT_TRUE(msg.RouteInformation.Valid);
    EXPECT_EQ(msg.RouteInformation.ClientNumber, 4);
    EXPECT_EQ(msg.RouteInformation.Serial, 9);
    EXPECT_EQ(msg.RouteInformation.RepeatCount, 1);
    EXPECT_EQ(Texts(msg.Data), (std::vector<std::string> { "a", "b|c|" }));
}

TEST(ParseDatagram, RoundTripsEveryComposedForm)
{
    for (Type type : { Type::Multicast, Type::TCPClient, Type::Unicast }) {
        for (bool scrambled : { false, true }) {
            // The empty field and the \xFF byte must survive every form; Serial 99998 returns for
            // unicast and TCPClient, while multicast writes 0.
            TZARNMessage msg = Message(type, "KB",
                { std::string("1"), std::string(""), std::string("\xFFz") }, 3, 99998, 2);
            msg.RouteInformation.Scrambled = scrambled;
            const TZARNMessage back = Parse(ComposeDatagram(msg, ';'), type);
            ASSERT_TRUE(back.RouteInformation.Valid);
            EXPECT_EQ(back.Trigger, "KB");
            EXPECT_EQ(Texts(back.Data), (std::vector<std::string> { "1", "", "\xFFz" }));
            EXPECT_EQ(back.RouteInformation.Serial, type == Type::Multicast ? 0 : 99998);
        }
    }
}

TEST(MaskFields, HidesSecretFieldsOnlyAndKeepsFraming)
{
    const std::string datagram = ComposeDatagram(
        Message(Type::TCPClient, "LI",
            { std::string("BUYER"), std::string("s3cret"), std::string("x") }, 0, 4, 0),
        ';');
    // { 1 } selects the second field, "s3cret", by zero-based index.
    const std::string masked = MaskFields(datagram, Type::TCPClient, ';', { 1 });
    // The mask is four asterisks whatever the field's length; header and other fields stay as
    // sent.
    EXPECT_EQ(masked.substr(0, masked.size() - 1),
        "\x01LI\x02"
        "4;0;BUYER;****;x;\x03");
    // The trailing checksum byte is the original's, unchanged.
    EXPECT_EQ(masked.back(), datagram.back());
    EXPECT_EQ(masked.find("s3cret"), std::string::npos);

    TZARNMessage scrambled = Message(Type::Unicast, "LI", { std::string("s3cret") }, 1, 1, 0);
    scrambled.RouteInformation.Scrambled = true;
    const std::string hidden
        = MaskFields(ComposeDatagram(scrambled, ';'), Type::Unicast, ';', { 0 });
    // In a scrambled datagram the mask is written scrambled too: unscrambling the six bytes from
    // the escape byte gives the mask and its ';'.
    EXPECT_EQ(UnscrambleFields(hidden.substr(hidden.find('\x1B'), 6)), "****;");
}
