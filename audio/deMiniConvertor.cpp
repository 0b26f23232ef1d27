/*
 * Feeds audio through one codec manager stream in steps. Convert appends each block to an input
 * buffer. Once the held bytes are enough for some output, PrepareHeader fixes the input and output
 * buffers and prepares the stream header over them. Each later Convert runs the stream on all held
 * bytes, block-aligned, and shifts the unconsumed tail to the front of the input buffer. Open must
 * come before Convert. Reset unprepares the header, restarts the stream and drops both buffers, so
 * the next Convert sizes them afresh; Close does the same and then closes the stream.
 */
#include "deMiniConvertor.h"

#include "acm.h"
#include "deACMErrors.h"
#include "deACMResult.h"
#include "deFPUControl.h"

#include <cstring>

using namespace mmsys;

TMiniConvertor::TMiniConvertor(const TdeWaveFormat& Source, const TdeWaveFormat& Destination)
    : m_header(std::make_unique<ACMSTREAMHEADER>())
{
    m_source.Assign(Source);
    m_destination.Assign(Destination);
    *m_header = ACMSTREAMHEADER {};
    m_header->cbStruct = sizeof(ACMSTREAMHEADER);
}

TMiniConvertor::~TMiniConvertor()
{
    if (m_active)
        Close();
}

void TMiniConvertor::Open(bool RealTime)
{
    if (m_active)
        throw EACMError("Cannot perform this action while active.");
    ACMCheck<EACMConversionError>(acmStreamOpen(&m_stream, m_source.Buffer(),
        m_destination.Buffer(), RealTime ? 0 : ACM_STREAMOPENF_NONREALTIME));
    m_active = true;
    // Starts the open stream with an empty, unprepared header and no buffers.
    Reset();
}

void TMiniConvertor::Reset()
{
    if (Prepared())
        acmStreamUnprepareHeader(m_stream, m_header.get(), 0);
    if (m_stream)
        acmStreamReset(m_stream, 0);
    *m_header = ACMSTREAMHEADER {};
    m_header->cbStruct = sizeof(ACMSTREAMHEADER);
    m_capacity = 0;
    m_used = 0;
    m_input.reset();
    m_output.reset();
    m_outputSize = 0;
}

void TMiniConvertor::Close()
{
    Reset();
    if (m_stream)
        acmStreamClose(m_stream, 0);
    m_stream = nullptr;
    m_active = false;
}

bool TMiniConvertor::Prepared() const
{
    return (m_header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) != 0;
}

void TMiniConvertor::Grow(std::uint32_t Capacity)
{
    auto bigger = std::make_unique<std::uint8_t[]>(Capacity);
    if (m_used)
        std::memcpy(bigger.get(), m_input.get(), m_used);
    m_input = std::move(bigger);
    m_capacity = Capacity;
}

void TMiniConvertor::Append(const void* AudioData, std::uint32_t AudioDataSize)
{
    // Once prepared, the header holds the buffer's address and length, so the buffer can no longer
    // be replaced; growing is only allowed before preparation.
    if (m_used + AudioDataSize > m_capacity) {
        if (Prepared())
            throw EACMConversionError("Audio is too large to fit into conversion buffer");
        // Grows to twice the needed size: with 100 bytes held, 60 new and capacity 0, the buffer
        // becomes 320 bytes.
        Grow(2 * (m_used + AudioDataSize));
    }
    if (AudioDataSize)
        std::memcpy(m_input.get() + m_used, AudioData, AudioDataSize);
    m_used += AudioDataSize;
}

bool TMiniConvertor::PrepareHeader()
{
    std::uint32_t size = 0;
    // What is held yields no output yet, for example less than one source block, so nothing is
    // fixed and the data waits for more.
    if (acmStreamSize(m_stream, m_used, &size, ACM_STREAMSIZEF_SOURCE) != 0 || size == 0)
        return false;
    // The input buffer is fixed at three times what is held, and the output buffer at the stream's
    // output size for that whole capacity.
    Grow(3 * m_used);
    ACMCheck<EACMConversionError>(
        acmStreamSize(m_stream, m_capacity, &m_outputSize, ACM_STREAMSIZEF_SOURCE));
    m_output = std::make_unique<std::uint8_t[]>(m_outputSize);
    m_header->pbSrc = m_input.get();
    m_header->cbSrcLength = m_capacity;
    m_header->pbDst = m_output.get();
    m_header->cbDstLength = m_outputSize;
    try {
        ACMCheck<EACMConversionError>(acmStreamPrepareHeader(m_stream, m_header.get(), 0));
    } catch (...) {
        m_output.reset();
        m_outputSize = 0;
        throw;
    }
    return true;
}

std::uint32_t TMiniConvertor::Convert(const void* AudioData, std::uint32_t AudioDataSize)
{
    if (!m_active)
        throw EACMConversionError("Cannot perform this action while not active.");
    Append(AudioData, AudioDataSize);
    if (!Prepared() && !PrepareHeader())
        return 0;
    std::uint32_t size = 0;
    if (acmStreamSize(m_stream, m_used, &size, ACM_STREAMSIZEF_SOURCE) != 0 || size == 0)
        return 0;
    // The header was prepared with the full capacity; each call converts only the bytes held.
    m_header->cbSrcLength = m_used;
    m_header->cbDstLengthUsed = 0;
    {
        // The control word is swapped only around the codec call, and only when m_set8087FPUFlag
        // is set.
        TdeFPUControlGuard fpu(m_set8087FPUFlag);
        ACMCheck<EACMConversionError>(
            acmStreamConvert(m_stream, m_header.get(), ACM_STREAMCONVERTF_BLOCKALIGN));
    }
    // The stream consumes whole blocks only; the leftover bytes move to the front and wait for the
    // next call.
    const std::uint32_t consumed = m_header->cbSrcLengthUsed;
    m_used -= consumed;
    if (m_used)
        std::memmove(m_input.get(), m_input.get() + consumed, m_used);
    return m_header->cbDstLengthUsed;
}
