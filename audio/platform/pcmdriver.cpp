/*
 * Converts between two linear PCM formats of 8 or 16 bits and one or two channels, behind the
 * AcmDriver interface. CreatePcmDriver admits a pair only when IsPcmFormat accepts both sides,
 * then builds a PcmDriver. When the sample rates match, Convert copies frame by frame through
 * integer samples. When they differ, it widens chunks of source frames to floats in m_in, runs
 * them through a libsamplerate state and narrows m_out back to bytes. The resampler keeps history
 * between calls, which Restart clears, and DestinationSize and SourceSize let callers size buffers
 * ahead of Convert.
 */
#include "acmdriver.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace mmsys {

namespace {

constexpr std::uint32_t MaxSampleRate = 768000;
// Frames put through the resampler at a time; its scratch is sized once for this.
constexpr std::uint32_t ChunkFrames = 1024;
// Room for what the resampler holds back and releases later.
constexpr std::uint32_t ResamplerSlackFrames = 16;

// 8-bit samples are unsigned with 128 as silence, and 16-bit ones are signed little-endian. Both
// scale to about -1..1; for example, byte 192 gives 0.5.
float ReadSample(const std::uint8_t* p, std::uint16_t Bits)
{
    if (Bits == 8)
        return (static_cast<float>(*p) - 128.0f) / 128.0f;
    return static_cast<float>(static_cast<std::int16_t>(ReadLE16(p))) / 32768.0f;
}

// This is the inverse of ReadSample, with rounding and clamping so that values at or past full
// scale saturate. For example, 1.0 at 16 bits gives 32768, which is clamped to 32767.
void WriteSample(std::uint8_t* p, std::uint16_t Bits, float Value)
{
    if (Bits == 8) {
        const long v = std::lrintf(Value * 128.0f) + 128;
        *p = static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
        return;
    }
    const long v = std::lrintf(Value * 32768.0f);
    WriteLE16(p, static_cast<std::uint16_t>(std::clamp(v, -32768L, 32767L)));
}

// Integer sample paths keep a change of sample size or channels exact.
int ReadSample16(const std::uint8_t* p, std::uint16_t Bits)
{
    // 8-bit values are lifted to the 16-bit scale, so byte 0 gives -32768 and byte 255 gives
    // 32512.
    if (Bits == 8)
        return (static_cast<int>(*p) - 128) * 256;
    return static_cast<std::int16_t>(ReadLE16(p));
}

// Going to 8 bits keeps the top byte of the signed value and re-biases it. For example, -32768 >>
// 8 is -128, which becomes 0.
void WriteSample16(std::uint8_t* p, std::uint16_t Bits, int Value)
{
    if (Bits == 8)
        *p = static_cast<std::uint8_t>((Value >> 8) + 128);
    else
        WriteLE16(p, static_cast<std::uint16_t>(Value));
}

class PcmDriver final : public AcmDriver {
public:
    // The resampler and its float buffers exist only when the rates differ. A failed src_new
    // surfaces as std::bad_alloc, whatever error code it reported.
    PcmDriver(const WaveFormatFields& Source, const WaveFormatFields& Destination, bool RealTime)
        : m_src(Source)
        , m_dst(Destination)
    {
        if (!Resampling())
            return;
        int error = 0;
        m_resampler = src_new(
            RealTime ? SRC_SINC_FASTEST : SRC_SINC_MEDIUM_QUALITY, m_dst.Channels, &error);
        if (!m_resampler)
            throw std::bad_alloc();
        // m_in holds one chunk in the destination's channel layout. m_out holds the most frames
        // one chunk can yield, and Resample never asks for more than that.
        m_in.resize(ChunkFrames * m_dst.Channels);
        m_out.resize(OutputFrames(ChunkFrames) * m_dst.Channels);
    }
    ~PcmDriver() override
    {
        if (m_resampler)
            src_delete(m_resampler);
    }

    std::uint32_t DestinationSize(std::uint32_t SourceBytes) const override
    {
        // Partial frames count for nothing. With no whole frame the answer is 0, rather than the
        // resampler slack alone.
        const std::uint32_t frames = SourceBytes / m_src.BlockAlign;
        return frames == 0 ? 0 : OutputFrames(frames) * m_dst.BlockAlign;
    }

    std::uint32_t SourceSize(std::uint32_t DestinationBytes) const override
    {
        const std::uint64_t frames = DestinationBytes / m_dst.BlockAlign;
        // The arithmetic runs in 64 bits so that frames times rate cannot overflow, and it rounds
        // down. For example, 4410 destination frames at 44100 Hz from a 22050 Hz source need 2205
        // source frames.
        return static_cast<std::uint32_t>(frames * m_src.SamplesPerSec / m_dst.SamplesPerSec)
            * m_src.BlockAlign;
    }

    void Convert(const std::uint8_t* Source, std::uint32_t SourceLength, std::uint8_t* Destination,
        std::uint32_t DestinationLength, std::uint32_t& SourceUsed,
        std::uint32_t& DestinationUsed) override
    {
        // Both lengths are cut to whole frames, and the used and made counts are reported back in
        // bytes of whole frames.
        const std::uint32_t inFrames = SourceLength / m_src.BlockAlign;
        const std::uint32_t outFrames = DestinationLength / m_dst.BlockAlign;
        std::uint32_t used = 0;
        std::uint32_t made = 0;
        if (Resampling())
            Resample(Source, inFrames, Destination, outFrames, used, made);
        else
            Copy(Source, std::min(inFrames, outFrames), Destination, used, made);
        SourceUsed = used * m_src.BlockAlign;
        DestinationUsed = made * m_dst.BlockAlign;
    }

    void Restart() override
    {
        if (m_resampler)
            src_reset(m_resampler);
    }

private:
    bool Resampling() const { return m_src.SamplesPerSec != m_dst.SamplesPerSec; }
    // For example, 8000 Hz to 44100 Hz gives a ratio of 5.5125.
    double Ratio() const { return static_cast<double>(m_dst.SamplesPerSec) / m_src.SamplesPerSec; }
    std::uint32_t OutputFrames(std::uint32_t InputFrames) const
    {
        if (!Resampling())
            return InputFrames;
        // For example, 1024 frames at 8000 to 44100 Hz gives ceil(5644.8) = 5645, plus 16 slack,
        // for 5661.
        return static_cast<std::uint32_t>(std::ceil(InputFrames * Ratio())) + ResamplerSlackFrames;
    }

    void Copy(const std::uint8_t* In, std::uint32_t Frames, std::uint8_t* Out, std::uint32_t& Used,
        std::uint32_t& Made) const
    {
        // This is the byte offset of the second channel inside a frame.
        const int inBytes = m_src.BitsPerSample / 8;
        const int outBytes = m_dst.BitsPerSample / 8;
        for (std::uint32_t i = 0; i < Frames; ++i) {
            const std::uint8_t* in = In + i * m_src.BlockAlign;
            std::uint8_t* out = Out + i * m_dst.BlockAlign;
            const int first = ReadSample16(in, m_src.BitsPerSample);
            const int second
                = m_src.Channels == 2 ? ReadSample16(in + inBytes, m_src.BitsPerSample) : first;
            if (m_dst.Channels == 2) {
                WriteSample16(out, m_dst.BitsPerSample, first);
                WriteSample16(out + outBytes, m_dst.BitsPerSample, second);
            } else {
                // Two channels are averaged into one. For a mono source, second equals first, so
                // the sample passes through unchanged.
                WriteSample16(out, m_dst.BitsPerSample, (first + second) / 2);
            }
        }
        // Copy always consumes every frame it is given.
        Used = Frames;
        Made = Frames;
    }

    // Reads Frames source frames into m_in with the destination's channels.
    void Widen(const std::uint8_t* In, std::uint32_t Frames)
    {
        // m_in must hold Frames times the destination channel count; Resample never passes more
        // than ChunkFrames.
        const int inBytes = m_src.BitsPerSample / 8;
        for (std::uint32_t i = 0; i < Frames; ++i) {
            const std::uint8_t* in = In + i * m_src.BlockAlign;
            const float first = ReadSample(in, m_src.BitsPerSample);
            const float second
                = m_src.Channels == 2 ? ReadSample(in + inBytes, m_src.BitsPerSample) : first;
            if (m_dst.Channels == 2) {
                m_in[2 * i] = first;
                m_in[2 * i + 1] = second;
            } else {
                m_in[i] = (first + second) / 2;
            }
        }
    }

    void Narrow(std::uint32_t Frames, std::uint8_t* Out) const
    {
        const int outBytes = m_dst.BitsPerSample / 8;
        // m_out is interleaved, so samples are written back to back. This is correct because
        // IsPcmFormat requires BlockAlign to equal channels times sample bytes.
        for (std::uint32_t i = 0; i < Frames * m_dst.Channels; ++i)
            WriteSample(Out + i * outBytes, m_dst.BitsPerSample, m_out[i]);
    }

    void Resample(const std::uint8_t* In, std::uint32_t InFrames, std::uint8_t* Out,
        std::uint32_t OutFrames, std::uint32_t& Used, std::uint32_t& Made)
    {
        // Used and Made arrive as zero from Convert. The loop runs until either the input or the
        // room in the destination is exhausted.
        while (Used < InFrames && Made < OutFrames) {
            const std::uint32_t chunk = std::min(ChunkFrames, InFrames - Used);
            Widen(In + Used * m_src.BlockAlign, chunk);
            // end_of_input stays zero, so the resampler may hold frames back and release them on a
            // later call; ResamplerSlackFrames leaves room for them.
            SRC_DATA data {};
            data.data_in = m_in.data();
            data.input_frames = chunk;
            data.data_out = m_out.data();
            // The output is capped both by the scratch size and by the room left in the
            // destination.
            data.output_frames = std::min<long>(OutputFrames(ChunkFrames), OutFrames - Made);
            data.src_ratio = Ratio();
            // On a resampler error the loop stops, and what was converted so far is still
            // reported.
            if (src_process(m_resampler, &data) != 0)
                break;
            Narrow(
                static_cast<std::uint32_t>(data.output_frames_gen), Out + Made * m_dst.BlockAlign);
            Used += static_cast<std::uint32_t>(data.input_frames_used);
            Made += static_cast<std::uint32_t>(data.output_frames_gen);
            // A pass that neither consumes nor produces frames would repeat forever, so it ends
            // the loop.
            if (data.input_frames_used == 0 && data.output_frames_gen == 0)
                break;
        }
    }

    WaveFormatFields m_src;
    WaveFormatFields m_dst;
    SRC_STATE* m_resampler = nullptr;
    std::vector<float> m_in;
    std::vector<float> m_out;
};

} // namespace

bool IsPcmFormat(const WaveFormatFields& f)
{
    // BlockAlign and AvgBytesPerSec must match the other fields exactly. For example, 44100 Hz
    // stereo 16-bit needs BlockAlign 4 and AvgBytesPerSec 176400.
    return f.FormatTag == WAVE_FORMAT_PCM && (f.Channels == 1 || f.Channels == 2)
        && (f.BitsPerSample == 8 || f.BitsPerSample == 16)
        && f.BlockAlign == f.Channels * f.BitsPerSample / 8 && f.SamplesPerSec > 0
        && f.SamplesPerSec <= MaxSampleRate && f.AvgBytesPerSec == f.SamplesPerSec * f.BlockAlign;
}

bool PcmCanConvert(const WaveFormatFields& Source, const WaveFormatFields& Destination)
{
    // Rates, channel counts and sample sizes may differ between the two sides; only the plain-PCM
    // checks apply.
    return IsPcmFormat(Source) && IsPcmFormat(Destination);
}

std::unique_ptr<AcmDriver> CreatePcmDriver(
    const WaveFormatFields& Source, const WaveFormatFields& Destination, bool RealTime)
{
    // Unsupported pairs give a null result rather than an exception, though the constructor can
    // still throw.
    if (!PcmCanConvert(Source, Destination))
        return nullptr;
    return std::make_unique<PcmDriver>(Source, Destination, RealTime);
}

} // namespace mmsys
