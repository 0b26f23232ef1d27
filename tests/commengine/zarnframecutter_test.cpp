/*
 * Checks that TZARNFrameCutter, fed a byte stream in any pieces, hands out each frame from its SOH
 * (or from an ACK directly before it) up to and including the one byte after its ETX, counts bytes
 * outside frames as junk and drops frames longer than its limit. Feed appends input, and Next is
 * then called until it answers NeedMore. Drain and CutInPieces wrap that loop so every case can be
 * replayed whole, one byte at a time and split at each single position, and each way must give the
 * same frames.
 */
#include "zarnframecutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Totals gathered across Drain calls: the frames in arrival order and how many Overflow results
// came back.
struct TCut {
    std::vector<std::string> Frames;
    int Overflows = 0;
};

// Pulls results until NeedMore and adds them to Cut, which is taken by value and returned, so
// callers can carry one total through several feeds.
TCut Drain(TZARNFrameCutter& Cutter, TCut Cut = {})
{
    std::string frame;
    for (;;) {
        switch (Cutter.Next(frame)) {
        case TZARNFrameCutter::TResult::NeedMore:
            return Cut;
        case TZARNFrameCutter::TResult::Frame:
            Cut.Frames.push_back(frame);
            break;
        case TZARNFrameCutter::TResult::Overflow:
            ++Cut.Overflows;
            break;
        }
    }
}

// Splits must be ascending positions no greater than Stream.size(); for "abcd" with {1, 3} the
// feeds are "a", "bc" and "d", each drained before the next.
TCut CutInPieces(const std::string& Stream, const std::vector<std::size_t>& Splits)
{
    TZARNFrameCutter cutter;
    TCut cut;
    std::size_t from = 0;
    for (std::size_t to : Splits) {
        cutter.Feed(std::string_view(Stream).substr(from, to - from));
        cut = Drain(cutter, cut);
        from = to;
    }
    cutter.Feed(std::string_view(Stream).substr(from));
    return Drain(cutter, cut);
}

// The byte after each ETX fills the checksum slot, and the cutter takes it as it is even when it
// equals a framing byte, as B and C show.
const std::string A = "\x01"
                      "bst\x02"
                      "0;0;12;ABC;\x03\xBF";
const std::string B = "\x01KB\x02"
                      "1;0;x;\x03\x03"; // checksum byte equal to ETX
const std::string C = "\x01KC\x02"
                      "2;0;y;\x03\x01"; // checksum byte equal to SOH
const std::string Ack = "\x06\x01"
                        "BR\x02"
                        "5;0;\x03\x11";

struct TCase {
    const char* Name;
    std::string Stream;
    std::vector<std::string> Frames;
    std::uint64_t Junk;
};

std::vector<TCase> Cases()
{
    // Junk counts only bytes outside any frame: the 3 bytes of "xx" and its ETX plus the 5 bytes
    // before B give 8. A stream that ends after ETX but before the checksum gives no frame and no
    // junk yet.
    return {
        { "one message", A, { A }, 0 },
        { "glued messages", A + B + C + A, { A, B, C, A }, 0 },
        { "junk before and between", "xx\x03" + A + "junk\x02" + B, { A, B }, 8 },
        { "ACK right before SOH belongs to the message", Ack + A, { Ack, A }, 0 },
        { "ACK not before SOH is junk", std::string("\x06x") + A, { A }, 2 },
        { "SOH inside a message is content",
            "\x01"
            "a\x02\x01"
            "b\x03\x07",
            { "\x01"
              "a\x02\x01"
              "b\x03\x07" },
            0 },
        { "unfinished message stays pending",
            A
                + "\x01"
                  "bst\x02"
                  "0;0;",
            { A }, 0 },
        { "ETX without checksum yet", std::string("\x01x\x02y\x03"), {}, 0 },
        { "junk only", "hello world", {}, 11 },
    };
}

} // namespace

TEST(TZARNFrameCutter, CutsTheSameMessagesHoweverTheStreamIsSplit)
{
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TZARNFrameCutter whole;
        whole.Feed(c.Stream);
        const TCut cut = Drain(whole);
        EXPECT_EQ(cut.Frames, c.Frames);
        EXPECT_EQ(cut.Overflows, 0);
        // JunkBytes is checked only for the whole feed; the split replays compare frames alone.
        EXPECT_EQ(whole.JunkBytes(), c.Junk);

        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < c.Stream.size(); ++i)
            everyByte.push_back(i);
        EXPECT_EQ(CutInPieces(c.Stream, everyByte).Frames, c.Frames);
        // ASSERT ends the test at the first split position that differs, so one failing case does
        // not report once per byte.
        for (std::size_t at = 1; at < c.Stream.size(); ++at)
            ASSERT_EQ(CutInPieces(c.Stream, { at }).Frames, c.Frames) << "split at " << at;
    }
}

// A trailing ACK cannot be judged until the next byte shows whether SOH follows. So nothing comes
// out after the first feed, and once the rest arrives only the 2 bytes "zz" count as junk.
TEST(TZARNFrameCutter, AckSplitFromItsSohStillLeadsTheMessage)
{
    TZARNFrameCutter cutter;
    cutter.Feed("zz\x06");
    EXPECT_TRUE(Drain(cutter).Frames.empty());
    cutter.Feed(Ack.substr(1));
    EXPECT_EQ(Drain(cutter).Frames, std::vector<std::string> { Ack });
    EXPECT_EQ(cutter.JunkBytes(), 2u);
}

TEST(TZARNFrameCutter, OverlongMessageIsDroppedAndCuttingResumesAtTheNextSoh)
{
    // An SOH that never finds its ETX in time, then good messages.
    const std::string runaway = "\x01" + std::string(TZARNFrameCutter::MaxFrameSize, 'x');
    // After the overflow the cutter skips "tail-junk" and resumes at A's SOH.
    const std::string stream = runaway + "tail-junk" + A + B;
    for (std::size_t piece : { std::size_t { 1000 }, std::size_t { 4096 }, stream.size() }) {
        SCOPED_TRACE(piece);
        TZARNFrameCutter cutter;
        TCut cut;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            cutter.Feed(std::string_view(stream).substr(at, piece));
            cut = Drain(cutter, cut);
            // Buffered data may grow at most one piece beyond MaxFrameSize before the runaway
            // frame is dropped; at the end nothing is left pending.
            EXPECT_LE(cutter.Pending(), TZARNFrameCutter::MaxFrameSize + piece);
        }
        EXPECT_EQ(cut.Overflows, 1);
        EXPECT_EQ(cut.Frames, (std::vector<std::string> { A, B }));
        EXPECT_EQ(cutter.Pending(), 0u);
    }
}

TEST(TZARNFrameCutter, MessageOfExactlyTheLimitPassesOneByteMoreDoesNot)
{
    // message(Size) is exactly Size bytes: SOH, Size - 3 fillers, ETX and a checksum byte; for
    // limit 25 that is 1 + 22 + 1 + 1 = 25.
    const auto message
        = [](std::size_t Size) { return "\x01" + std::string(Size - 3, 'y') + "\x03\x42"; };
    // The limit A.size() also shows that A itself passes at exactly the limit, right after a
    // dropped message.
    for (const std::size_t limit :
        { TZARNFrameCutter::MaxFrameSize, A.size(), std::size_t { 25 } }) {
        SCOPED_TRACE(limit);
        const std::string fits = message(limit);
        const std::string tooLong = message(limit + 1);

        TZARNFrameCutter cutter(limit);
        cutter.Feed(fits + tooLong + A);
        const TCut cut = Drain(cutter);
        EXPECT_EQ(cut.Frames, (std::vector<std::string> { fits, A }));
        EXPECT_EQ(cut.Overflows, 1);
    }
}

TEST(TZARNFrameCutter, ResetForgetsAPartialMessage)
{
    TZARNFrameCutter cutter;
    cutter.Feed("\x01"
                "bst\x02"
                "0;0;");
    EXPECT_TRUE(Drain(cutter).Frames.empty());
    // Reset discards the half-read frame, so A is cut on its own instead of being read as content
    // of the earlier frame.
    cutter.Reset();
    EXPECT_EQ(cutter.Pending(), 0u);
    cutter.Feed(A);
    EXPECT_EQ(Drain(cutter).Frames, std::vector<std::string> { A });
}
