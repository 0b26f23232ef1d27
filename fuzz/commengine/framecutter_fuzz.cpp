// The TCP frame cutter on arbitrary streams: every message it cuts is well
// formed and within the limit, and cutting the stream in pieces gives the
// same messages as cutting it whole. The first input byte gives the size of
// the pieces, the second the limit (small, so that short inputs overflow it).
#include "zarnframecutter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TCut {
    std::vector<std::string> Frames;
    int Overflows = 0;
};

void Drain(TZARNFrameCutter& Cutter, TCut& Cut)
{
    std::string frame;
    for (;;) {
        switch (Cutter.Next(frame)) {
        case TZARNFrameCutter::TResult::NeedMore:
            return;
        case TZARNFrameCutter::TResult::Overflow:
            ++Cut.Overflows;
            break;
        case TZARNFrameCutter::TResult::Frame:
            Cut.Frames.push_back(frame);
            break;
        }
    }
}

void Check(bool Holds)
{
    if (!Holds)
        std::abort();
}

void CheckFrame(const std::string& Frame, std::size_t Limit)
{
    Check(Frame.size() >= 3 && Frame.size() <= Limit);
    const std::size_t soh = Frame[0] == '\x06' ? 1 : 0;
    Check(Frame[soh] == '\x01');
    // The first ETX after the SOH stands right before the checksum byte.
    Check(Frame.find('\x03', soh + 1) == Frame.size() - 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 2)
        return 0;
    const std::size_t piece = Data[0] % 17 + 1;
    const std::size_t limit = Data[1] % 64 + 3;
    const std::string_view stream(reinterpret_cast<const char*>(Data + 2), Size - 2);

    TZARNFrameCutter whole(limit);
    TCut wholeCut;
    whole.Feed(stream);
    Drain(whole, wholeCut);

    TZARNFrameCutter pieces(limit);
    TCut piecesCut;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        pieces.Feed(stream.substr(at, piece));
        Drain(pieces, piecesCut);
    }

    Check(wholeCut.Frames == piecesCut.Frames);
    Check(wholeCut.Overflows == piecesCut.Overflows);
    Check(whole.JunkBytes() == pieces.JunkBytes());
    Check(whole.Pending() == pieces.Pending());
    for (const auto& frame : wholeCut.Frames)
        CheckFrame(frame, limit);
    return 0;
}
