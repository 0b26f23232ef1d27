/*
 * Little-endian byte helpers, and the translation between a raw format record and
 * WaveFormatFields. The fixed fields sit at fixed offsets, and SamplesPerBlock is read or written
 * at WAVEFORMATEX_SIZE only when ExtraSize is at least 2.
 */
#include "mmsystem.h"

namespace mmsys {

std::uint16_t ReadLE16(const std::uint8_t* Bytes)
{
    // Built from single bytes, so the result is the same on any host: bytes 0x34 then 0x12 read as
    // 0x1234.
    return static_cast<std::uint16_t>(Bytes[0] | (Bytes[1] << 8));
}

std::uint32_t ReadLE32(const std::uint8_t* Bytes)
{
    // The low half comes from the first two bytes and the high half from the next two.
    return static_cast<std::uint32_t>(ReadLE16(Bytes))
        | (static_cast<std::uint32_t>(ReadLE16(Bytes + 2)) << 16);
}

void WriteLE16(std::uint8_t* Bytes, std::uint16_t Value)
{
    Bytes[0] = static_cast<std::uint8_t>(Value);
    Bytes[1] = static_cast<std::uint8_t>(Value >> 8);
}

void WriteLE32(std::uint8_t* Bytes, std::uint32_t Value)
{
    WriteLE16(Bytes, static_cast<std::uint16_t>(Value));
    WriteLE16(Bytes + 2, static_cast<std::uint16_t>(Value >> 16));
}

WaveFormatFields ReadWaveFormat(const void* Record)
{
    const auto* b = static_cast<const std::uint8_t*>(Record);
    WaveFormatFields f;
    f.FormatTag = ReadLE16(b);
    f.Channels = ReadLE16(b + 2);
    f.SamplesPerSec = ReadLE32(b + 4);
    f.AvgBytesPerSec = ReadLE32(b + 8);
    f.BlockAlign = ReadLE16(b + 12);
    f.BitsPerSample = ReadLE16(b + 14);
    f.ExtraSize = ReadLE16(b + 16);
    // With fewer extra bytes, SamplesPerBlock stays as WaveFormatFields initializes it.
    if (f.ExtraSize >= 2)
        f.SamplesPerBlock = ReadLE16(b + WAVEFORMATEX_SIZE);
    return f;
}

void WriteWaveFormat(void* Record, const WaveFormatFields& Fields)
{
    auto* b = static_cast<std::uint8_t*>(Record);
    WriteLE16(b, Fields.FormatTag);
    WriteLE16(b + 2, Fields.Channels);
    WriteLE32(b + 4, Fields.SamplesPerSec);
    WriteLE32(b + 8, Fields.AvgBytesPerSec);
    WriteLE16(b + 12, Fields.BlockAlign);
    WriteLE16(b + 14, Fields.BitsPerSample);
    WriteLE16(b + 16, Fields.ExtraSize);
    // Otherwise nothing past the fixed fields is written, and bytes there keep whatever the record
    // held.
    if (Fields.ExtraSize >= 2)
        WriteLE16(b + WAVEFORMATEX_SIZE, Fields.SamplesPerBlock);
}

} // namespace mmsys
