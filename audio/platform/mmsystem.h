#pragma once

// Result codes, flags and records of the codec manager and the wave devices.
// Records are our own structures; their layout is not the Windows one.

#include <cstddef>
#include <cstdint>

namespace mmsys {

using MMRESULT = std::uint32_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MMSYSERR_HANDLEBUSY = 12;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr MMRESULT WAVERR_SYNC = 35;
inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
inline constexpr MMRESULT ACMERR_BUSY = 513;
inline constexpr MMRESULT ACMERR_UNPREPARED = 514;

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr std::uint16_t WAVE_FORMAT_GSM610 = 49;

// Size of the fixed part of a format record; extra bytes follow it.
inline constexpr std::size_t WAVEFORMATEX_SIZE = 18;

// The fields of a format record (stored little-endian in the record).
struct WaveFormatFields {
    std::uint16_t FormatTag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t SamplesPerSec = 0;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
    std::uint16_t ExtraSize = 0;
    std::uint16_t SamplesPerBlock = 0; // first extra word, when ExtraSize >= 2
};

WaveFormatFields ReadWaveFormat(const void* Record);
// Writes the fixed part, and SamplesPerBlock as the first extra word when ExtraSize >= 2.
void WriteWaveFormat(void* Record, const WaveFormatFields& Fields);

std::uint16_t ReadLE16(const std::uint8_t* Bytes);
std::uint32_t ReadLE32(const std::uint8_t* Bytes);
void WriteLE16(std::uint8_t* Bytes, std::uint16_t Value);
void WriteLE32(std::uint8_t* Bytes, std::uint32_t Value);

} // namespace mmsys
