#pragma once

// The codecs behind the codec manager: each driver performs one conversion
// stream between two formats it accepts.

#include "mmsystem.h"

#include <memory>

namespace mmsys {

class AcmDriver {
public:
    virtual ~AcmDriver() = default;
    // Destination bytes that SourceBytes source bytes convert to; 0 when they hold no whole block.
    virtual std::uint32_t DestinationSize(std::uint32_t SourceBytes) const = 0;
    // Source bytes whose conversion fits into DestinationBytes.
    virtual std::uint32_t SourceSize(std::uint32_t DestinationBytes) const = 0;
    // Converts whole source blocks while they and their output fit.
    virtual void Convert(const std::uint8_t* Source, std::uint32_t SourceLength,
        std::uint8_t* Destination, std::uint32_t DestinationLength, std::uint32_t& SourceUsed,
        std::uint32_t& DestinationUsed)
        = 0;
    // Forgets the stream's history, as at its start.
    virtual void Restart() = 0;
};

bool IsGsmFormat(const WaveFormatFields& Format);
bool IsPcmFormat(const WaveFormatFields& Format);

bool GsmCanConvert(const WaveFormatFields& Source, const WaveFormatFields& Destination);
std::unique_ptr<AcmDriver> CreateGsmDriver(
    const WaveFormatFields& Source, const WaveFormatFields& Destination);

bool PcmCanConvert(const WaveFormatFields& Source, const WaveFormatFields& Destination);
// RealTime picks the resampler's fastest quality; otherwise a better, slower one.
std::unique_ptr<AcmDriver> CreatePcmDriver(
    const WaveFormatFields& Source, const WaveFormatFields& Destination, bool RealTime);

} // namespace mmsys
