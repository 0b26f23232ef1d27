/*
 * Cuts the stream with three offsets into one growing buffer. m_start marks the first unconsumed
 * byte, m_frameStart the SOH (or ACK) of the message being cut, and m_scan where the ETX search
 * resumes, so no byte is searched twice across reads. Next first hunts an SOH, then cuts up to the
 * ETX plus one checksum byte.
 */
#include "zarnframecutter.h"

#include "zarnwire.h"

#include <algorithm>
#include <cstring>

// Limits below 3 are raised to 3, so that a bare SOH, ETX and checksum still fit.
TZARNFrameCutter::TZARNFrameCutter(std::size_t Limit)
    : m_limit(std::max<std::size_t>(Limit, 3))
{
}

void TZARNFrameCutter::Feed(std::string_view Bytes)
{
    // Consumed bytes are erased only once they make up at least half the buffer, which keeps the
    // erase cost amortized; the open frame's offsets shift with them.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.erase(0, m_start);
        // m_scan matters only while a frame is open; otherwise HuntStart sets it afresh.
        if (m_frameStart != NoFrame) {
            m_frameStart -= m_start;
            m_scan -= m_start;
        }
        m_start = 0;
    }
    m_buffer.append(Bytes);
}

TZARNFrameCutter::TResult TZARNFrameCutter::Next(std::string& Frame)
{
    if (m_frameStart == NoFrame) {
        const TResult hunted = HuntStart();
        if (hunted != TResult::Frame)
            return hunted;
    }
    return CutFrame(Frame);
}

void TZARNFrameCutter::Reset()
{
    m_buffer.clear();
    m_start = 0;
    m_frameStart = NoFrame;
    m_scan = 0;
}

void TZARNFrameCutter::DropJunk(std::size_t End)
{
    m_junk += End - m_start;
    m_start = End;
}

// Finds the next message start; Frame means one was found.
TZARNFrameCutter::TResult TZARNFrameCutter::HuntStart()
{
    const char* data = m_buffer.data();
    const auto* soh = static_cast<const char*>(
        std::memchr(data + m_start, ZARNWire::SOH, m_buffer.size() - m_start));
    if (!soh) {
        // A trailing ACK may still precede an SOH of the next read.
        const bool ackLast = Pending() > 0 && m_buffer.back() == ZARNWire::ACK;
        DropJunk(m_buffer.size() - (ackLast ? 1 : 0));
        return TResult::NeedMore;
    }
    std::size_t start = static_cast<std::size_t>(soh - data);
    m_scan = start + 1;
    // An ACK directly before the SOH, and not already consumed, becomes the frame's first byte.
    if (start > m_start && m_buffer[start - 1] == ZARNWire::ACK)
        --start;
    DropJunk(start);
    m_frameStart = start;
    return TResult::Frame;
}

TZARNFrameCutter::TResult TZARNFrameCutter::CutFrame(std::string& Frame)
{
    // The ETX must stand where the checksum after it still fits the limit.
    const std::size_t limit = m_frameStart + m_limit - 1;
    // With m_frameStart 10 and a limit of 5, limit is 14: an ETX at 13 leaves its checksum at 14,
    // giving a 5-byte frame.
    const std::size_t end = std::min(m_buffer.size(), limit);
    const char* data = m_buffer.data();
    const auto* etx = m_scan < end
        ? static_cast<const char*>(std::memchr(data + m_scan, ZARNWire::ETX, end - m_scan))
        : nullptr;
    if (!etx) {
        // With no ETX, waiting is allowed only while the buffer is shorter than limit; after that,
        // every byte up to limit is dropped as junk.
        if (m_buffer.size() < limit) {
            m_scan = m_buffer.size();
            return TResult::NeedMore;
        }
        m_frameStart = NoFrame;
        DropJunk(limit);
        return TResult::Overflow;
    }
    const std::size_t frameEnd = static_cast<std::size_t>(etx - data) + 2;
    // The ETX is in, but its checksum byte is not; the scan resumes at the ETX.
    if (frameEnd > m_buffer.size()) {
        m_scan = frameEnd - 2;
        return TResult::NeedMore;
    }
    Frame.assign(data + m_frameStart, frameEnd - m_frameStart);
    m_start = frameEnd;
    m_frameStart = NoFrame;
    return TResult::Frame;
}
