/*
 * Keeps one format record as a 128-byte array and reads and writes each field little-endian at a
 * fixed offset. Because the array is the record itself, it can be handed as is to the codec
 * manager, compared and copied byte for byte, and stored to or loaded from a stream as exactly 128
 * bytes. Extra bytes follow the fixed fields at WAVEFORMATEX_SIZE. PcmWaveFormat and GsmWaveFormat
 * build complete records with derived fields filled in.
 */
#include "deWaveFormat.h"

#include "deACMErrors.h"
#include "mmsystem.h"

#include <QIODevice>

#include <cstring>

using namespace mmsys;

namespace {
// Byte offsets of the fields in the record; each getter and setter reads or writes little-endian
// at one of them.
constexpr std::size_t TagOffset = 0;
constexpr std::size_t ChannelsOffset = 2;
constexpr std::size_t RateOffset = 4;
constexpr std::size_t AvgOffset = 8;
constexpr std::size_t AlignOffset = 12;
constexpr std::size_t BitsOffset = 14;
constexpr std::size_t ExtraSizeOffset = 16;
} // namespace

TdeWaveFormat::TdeWaveFormat()
{
    Reset();
}

std::uint16_t TdeWaveFormat::FormatTag() const
{
    return ReadLE16(m_buffer.data() + TagOffset);
}
void TdeWaveFormat::SetFormatTag(std::uint16_t Value)
{
    WriteLE16(m_buffer.data() + TagOffset, Value);
}
std::uint16_t TdeWaveFormat::Channels() const
{
    return ReadLE16(m_buffer.data() + ChannelsOffset);
}
void TdeWaveFormat::SetChannels(std::uint16_t Value)
{
    WriteLE16(m_buffer.data() + ChannelsOffset, Value);
}
std::uint32_t TdeWaveFormat::SamplesPerSec() const
{
    return ReadLE32(m_buffer.data() + RateOffset);
}
void TdeWaveFormat::SetSamplesPerSec(std::uint32_t Value)
{
    WriteLE32(m_buffer.data() + RateOffset, Value);
}
std::uint32_t TdeWaveFormat::AvgBytesPerSec() const
{
    return ReadLE32(m_buffer.data() + AvgOffset);
}
void TdeWaveFormat::SetAvgBytesPerSec(std::uint32_t Value)
{
    WriteLE32(m_buffer.data() + AvgOffset, Value);
}
std::uint16_t TdeWaveFormat::BlockAlign() const
{
    return ReadLE16(m_buffer.data() + AlignOffset);
}
void TdeWaveFormat::SetBlockAlign(std::uint16_t Value)
{
    WriteLE16(m_buffer.data() + AlignOffset, Value);
}
std::uint16_t TdeWaveFormat::BitsPerSample() const
{
    return ReadLE16(m_buffer.data() + BitsOffset);
}
void TdeWaveFormat::SetBitsPerSample(std::uint16_t Value)
{
    WriteLE16(m_buffer.data() + BitsOffset, Value);
}
std::uint16_t TdeWaveFormat::ExtraSize() const
{
    return ReadLE16(m_buffer.data() + ExtraSizeOffset);
}

void TdeWaveFormat::SetExtraSize(std::uint16_t Value)
{
    // The extra bytes must fit in the buffer after the fixed record, so a size above MaxExtraSize
    // is refused and the stored size stays unchanged.
    if (Value > MaxExtraSize)
        throw EACMError("The wave format buffer is too small.");
    WriteLE16(m_buffer.data() + ExtraSizeOffset, Value);
}

std::uint8_t* TdeWaveFormat::ExtraBytes()
{
    return m_buffer.data() + WAVEFORMATEX_SIZE;
}
const std::uint8_t* TdeWaveFormat::ExtraBytes() const
{
    return m_buffer.data() + WAVEFORMATEX_SIZE;
}

void TdeWaveFormat::Reset()
{
    // Zeroing first clears ExtraSize and any extra bytes, so a reset record carries none.
    m_buffer.fill(0);
    SetFormatTag(WAVE_FORMAT_PCM);
    SetChannels(2);
    SetSamplesPerSec(11025);
    SetAvgBytesPerSec(22050);
    SetBlockAlign(2);
    SetBitsPerSample(8);
}

bool TdeWaveFormat::IsEqual(const TdeWaveFormat& Other) const
{
    // All 128 bytes are compared, so two records with equal fields still differ if any byte past
    // their extra size differs.
    return m_buffer == Other.m_buffer;
}

void TdeWaveFormat::Assign(const TdeWaveFormat& Other)
{
    m_buffer = Other.m_buffer;
}

void TdeWaveFormat::LoadFromStream(QIODevice& Stream)
{
    // Reads into a local array first, so a short read throws and leaves the current format
    // untouched.
    std::array<std::uint8_t, BufferSize> bytes {};
    if (Stream.read(reinterpret_cast<char*>(bytes.data()), BufferSize) != BufferSize)
        throw EACMError("Stream read error");
    m_buffer = bytes;
}

void TdeWaveFormat::SaveToStream(QIODevice& Stream) const
{
    if (Stream.write(reinterpret_cast<const char*>(m_buffer.data()), BufferSize) != BufferSize)
        throw EACMError("Stream write error");
}

TdeWaveFormat PcmWaveFormat(
    std::uint16_t Channels, std::uint32_t SamplesPerSec, std::uint16_t BitsPerSample)
{
    TdeWaveFormat format;
    format.SetFormatTag(mmsys::WAVE_FORMAT_PCM);
    format.SetChannels(Channels);
    format.SetSamplesPerSec(SamplesPerSec);
    format.SetBitsPerSample(BitsPerSample);
    // For example, 2 channels of 16 bits give 4-byte blocks and, at 44100 samples per second,
    // 176400 bytes per second; sizes below a whole byte are truncated by the integer division.
    format.SetBlockAlign(static_cast<std::uint16_t>(Channels * BitsPerSample / 8));
    format.SetAvgBytesPerSec(SamplesPerSec * format.BlockAlign());
    format.SetExtraSize(0);
    return format;
}

TdeWaveFormat GsmWaveFormat()
{
    TdeWaveFormat format;
    format.SetFormatTag(mmsys::WAVE_FORMAT_GSM610);
    format.SetChannels(1);
    format.SetSamplesPerSec(8000);
    format.SetAvgBytesPerSec(1625);
    format.SetBlockAlign(65);
    format.SetBitsPerSample(0);
    format.SetExtraSize(2);
    // The extra bytes hold the samples per block, which ReadWaveFormat reads and IsGsmFormat
    // requires to be 320 before the codec manager accepts the record as GSM.
    mmsys::WriteLE16(format.ExtraBytes(), 320);
    return format;
}
