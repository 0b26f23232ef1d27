#pragma once

// One conversion stage between two formats, on a codec manager stream. Its input
// buffer is sized at the first conversion that yields output (three times what was
// held) and its buffers keep their addresses until the stage is reset.

#include "deWaveFormat.h"

#include <cstdint>
#include <memory>

namespace mmsys {
struct ACMSTREAMHEADER;
struct AcmStream;
} // namespace mmsys

class TMiniConvertor {
public:
    TMiniConvertor(const TdeWaveFormat& Source, const TdeWaveFormat& Destination);
    ~TMiniConvertor();
    TMiniConvertor(const TMiniConvertor&) = delete;
    TMiniConvertor& operator=(const TMiniConvertor&) = delete;

    void Open(bool RealTime);
    void Close();
    void Reset();
    // Puts a block in; returns the bytes written to Output() (0: the data waits for more).
    std::uint32_t Convert(const void* AudioData, std::uint32_t AudioDataSize);

    bool Active() const { return m_active; }
    const std::uint8_t* Output() const { return m_output.get(); }
    std::uint32_t InputCapacity() const { return m_capacity; }
    std::uint32_t InputUsed() const { return m_used; }
    bool Set8087FPUFlag() const { return m_set8087FPUFlag; }
    void SetSet8087FPUFlag(bool Value) { m_set8087FPUFlag = Value; }
    const TdeWaveFormat& SourceFormat() const { return m_source; }
    const TdeWaveFormat& DestinationFormat() const { return m_destination; }

private:
    void Append(const void* AudioData, std::uint32_t AudioDataSize);
    void Grow(std::uint32_t Capacity);
    bool PrepareHeader();
    bool Prepared() const;

    TdeWaveFormat m_source;
    TdeWaveFormat m_destination;
    bool m_active = false;
    bool m_set8087FPUFlag = true;
    mmsys::AcmStream* m_stream = nullptr;
    std::unique_ptr<std::uint8_t[]> m_input;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_used = 0;
    std::unique_ptr<std::uint8_t[]> m_output;
    std::uint32_t m_outputSize = 0;
    std::unique_ptr<mmsys::ACMSTREAMHEADER> m_header;
};
