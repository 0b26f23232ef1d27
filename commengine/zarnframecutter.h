#pragma once

// Cuts Volm3 messages out of a TCP byte stream. A message runs from SOH up
// to the first ETX plus the one checksum byte after it; an ACK right before
// the SOH belongs to the message. Every other byte before an SOH is junk and
// is dropped. A message longer than the limit (MaxFrameSize unless given) is
// dropped as an overflow and cutting resumes at the next SOH. The result does
// not depend on how the stream is split into reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TZARNFrameCutter {
public:
    static constexpr std::size_t MaxFrameSize = 64 * 1024;

    enum class TResult {
        NeedMore, // no whole message buffered
        Frame, // Frame holds the next message
        Overflow, // an over-long message was dropped; call again
    };

    // Limit: the longest message kept, at least 3 bytes.
    explicit TZARNFrameCutter(std::size_t Limit = MaxFrameSize);

    std::size_t Limit() const { return m_limit; }
    void Feed(std::string_view Bytes);
    TResult Next(std::string& Frame);
    void Reset();

    // Bytes held for a message not complete yet.
    std::size_t Pending() const { return m_buffer.size() - m_start; }
    std::uint64_t JunkBytes() const { return m_junk; }

private:
    void DropJunk(std::size_t End);
    TResult HuntStart();
    TResult CutFrame(std::string& Frame);

    static constexpr std::size_t NoFrame = static_cast<std::size_t>(-1);

    std::size_t m_limit;
    std::string m_buffer;
    std::size_t m_start = 0; // first byte not consumed
    std::size_t m_frameStart = NoFrame;
    std::size_t m_scan = 0; // where the search for ETX resumes
    std::uint64_t m_junk = 0;
};
