#pragma once

// One audio format: a 128-byte buffer holding a format record and its extra bytes.
// Compared and copied as a whole.

#include <array>
#include <cstdint>

class QIODevice;

class TdeWaveFormat {
public:
    static constexpr std::size_t BufferSize = 128;
    static constexpr std::size_t MaxExtraSize = 110;

    TdeWaveFormat();

    std::uint16_t FormatTag() const;
    void SetFormatTag(std::uint16_t Value);
    std::uint16_t Channels() const;
    void SetChannels(std::uint16_t Value);
    std::uint32_t SamplesPerSec() const;
    void SetSamplesPerSec(std::uint32_t Value);
    std::uint32_t AvgBytesPerSec() const;
    void SetAvgBytesPerSec(std::uint32_t Value);
    std::uint16_t BlockAlign() const;
    void SetBlockAlign(std::uint16_t Value);
    std::uint16_t BitsPerSample() const;
    void SetBitsPerSample(std::uint16_t Value);
    std::uint16_t ExtraSize() const;
    // Throws EACMError above MaxExtraSize.
    void SetExtraSize(std::uint16_t Value);
    std::uint8_t* ExtraBytes();
    const std::uint8_t* ExtraBytes() const;

    // PCM, 2 channels, 11025 samples per second, 8 bits; the rest of the buffer zero.
    void Reset();
    bool IsEqual(const TdeWaveFormat& Other) const;
    void Assign(const TdeWaveFormat& Other);

    // The persisted "FormatBuffer": exactly 128 raw bytes.
    void LoadFromStream(QIODevice& Stream);
    void SaveToStream(QIODevice& Stream) const;

    // The format record handed to the codec manager and the devices.
    std::uint8_t* Buffer() { return m_buffer.data(); }
    const std::uint8_t* Buffer() const { return m_buffer.data(); }

private:
    std::array<std::uint8_t, BufferSize> m_buffer {};
};

// Linear PCM with the given channels, sample rate and sample size.
TdeWaveFormat PcmWaveFormat(
    std::uint16_t Channels, std::uint32_t SamplesPerSec, std::uint16_t BitsPerSample);
// GSM 06.10 in its WAV49 form: 8000 Hz mono, 65-byte blocks of 320 samples.
TdeWaveFormat GsmWaveFormat();
