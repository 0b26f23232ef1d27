/*
 * Converts between 16-bit mono 8000 Hz PCM and GSM 06.10 in WAV #49 blocks using the gsm library.
 * One block pairs 640 PCM bytes (320 samples) with 65 GSM bytes, which the library codes as two
 * frames of 160 samples. The driver sizes, converts and counts only whole blocks. The gsm state
 * carries history from block to block, so Restart replaces it to start the stream afresh.
 */
#include "acmdriver.h"

#include <gsm.h>

#include <cstring>
#include <new>

namespace mmsys {

namespace {

constexpr std::uint32_t GsmBlockBytes = 65;
constexpr std::uint32_t GsmBlockSamples = 320;
// Two bytes per 16-bit sample give 640 PCM bytes per block.
constexpr std::uint32_t PcmBlockBytes = GsmBlockSamples * 2;
constexpr std::uint32_t GsmFrameSamples = 160;
// WAV #49 packs two frames into a block: 33 bytes, then 32.
constexpr std::uint32_t FirstFrameBytes = 33;

bool IsPcm16Mono8k(const WaveFormatFields& f)
{
    return IsPcmFormat(f) && f.Channels == 1 && f.SamplesPerSec == 8000 && f.BitsPerSample == 16;
}

class GsmDriver final : public AcmDriver {
public:
    explicit GsmDriver(bool Encoding)
        : m_encoding(Encoding)
    {
        Restart();
    }
    ~GsmDriver() override { Destroy(); }

    std::uint32_t DestinationSize(std::uint32_t SourceBytes) const override
    {
        // Whole blocks only: encoding 1000 PCM bytes gives 1000 / 640 = 1 block, so 65 bytes, and
        // decoding 130 GSM bytes gives 1280.
        return SourceBytes / SourceBlock() * DestinationBlock();
    }
    std::uint32_t SourceSize(std::uint32_t DestinationBytes) const override
    {
        return DestinationBytes / DestinationBlock() * SourceBlock();
    }

    void Convert(const std::uint8_t* Source, std::uint32_t SourceLength, std::uint8_t* Destination,
        std::uint32_t DestinationLength, std::uint32_t& SourceUsed,
        std::uint32_t& DestinationUsed) override
    {
        // The block count is limited by both sides: decoding 200 GSM bytes (3 blocks) into 1300
        // bytes (2 blocks) converts 2 blocks, and SourceUsed of 130 leaves the rest for later.
        std::uint32_t blocks = SourceLength / SourceBlock();
        if (DestinationLength / DestinationBlock() < blocks)
            blocks = DestinationLength / DestinationBlock();
        for (std::uint32_t i = 0; i < blocks; ++i) {
            if (m_encoding)
                Encode(Source + i * PcmBlockBytes, Destination + i * GsmBlockBytes);
            else
                Decode(Source + i * GsmBlockBytes, Destination + i * PcmBlockBytes);
        }
        SourceUsed = blocks * SourceBlock();
        DestinationUsed = blocks * DestinationBlock();
    }

    void Restart() override
    {
        // The old state is destroyed first, so a failed create leaves m_state null and throws
        // bad_alloc, which acmStreamOpen and acmStreamReset return as MMSYSERR_NOMEM.
        Destroy();
        m_state = gsm_create();
        if (!m_state)
            throw std::bad_alloc();
        int on = 1;
        // The WAV #49 option is set on every new state, so each block is read and written in that
        // form.
        gsm_option(m_state, GSM_OPT_WAV49, &on);
    }

private:
    std::uint32_t SourceBlock() const { return m_encoding ? PcmBlockBytes : GsmBlockBytes; }
    std::uint32_t DestinationBlock() const { return m_encoding ? GsmBlockBytes : PcmBlockBytes; }

    void Destroy()
    {
        if (m_state)
            gsm_destroy(m_state);
        m_state = nullptr;
    }

    void Decode(const std::uint8_t* In, std::uint8_t* Out)
    {
        gsm_signal samples[GsmBlockSamples];
        // The library does not write through its input pointer.
        auto* in = const_cast<gsm_byte*>(In);
        gsm_decode(m_state, in, samples);
        // The second frame starts 33 bytes into the block.
        gsm_decode(m_state, in + FirstFrameBytes, samples + GsmFrameSamples);
        for (std::uint32_t i = 0; i < GsmBlockSamples; ++i)
            WriteLE16(Out + 2 * i, static_cast<std::uint16_t>(samples[i]));
    }

    void Encode(const std::uint8_t* In, std::uint8_t* Out)
    {
        gsm_signal samples[GsmBlockSamples];
        for (std::uint32_t i = 0; i < GsmBlockSamples; ++i)
            samples[i] = static_cast<gsm_signal>(ReadLE16(In + 2 * i));
        // The first call writes 32 bytes, the second 33.
        gsm_encode(m_state, samples, Out);
        gsm_encode(m_state, samples + GsmFrameSamples, Out + GsmBlockBytes - FirstFrameBytes);
    }

    bool m_encoding;
    gsm m_state = nullptr;
};

} // namespace

bool IsGsmFormat(const WaveFormatFields& f)
{
    // ExtraSize of at least 2 is required because only then has ReadWaveFormat read
    // SamplesPerBlock.
    return f.FormatTag == WAVE_FORMAT_GSM610 && f.Channels == 1 && f.SamplesPerSec == 8000
        && f.BlockAlign == GsmBlockBytes && f.ExtraSize >= 2
        && f.SamplesPerBlock == GsmBlockSamples;
}

bool GsmCanConvert(const WaveFormatFields& Source, const WaveFormatFields& Destination)
{
    return (IsGsmFormat(Source) && IsPcm16Mono8k(Destination))
        || (IsPcm16Mono8k(Source) && IsGsmFormat(Destination));
}

std::unique_ptr<AcmDriver> CreateGsmDriver(
    const WaveFormatFields& Source, const WaveFormatFields& Destination)
{
    if (!GsmCanConvert(Source, Destination))
        return nullptr;
    // A GSM destination means encoding; otherwise the driver decodes.
    return std::make_unique<GsmDriver>(IsGsmFormat(Destination));
}

} // namespace mmsys
