/*
 * Reads a PCM WAV file by walking its RIFF chunks up to the data chunk, checking the fmt chunk
 * found before it. Writes GSM WAV files by appending blocks at the end and then rewriting the
 * whole header, so the file on disk has correct sizes after every append.
 */
#include "audio/wavfile.h"

#include "deWaveFormat.h"
#include "mmsystem.h"
#include "udpaudiowire.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace volm3 {

namespace {

std::uint32_t WavLE32(const std::string& Bytes, std::size_t At)
{
    return mmsys::ReadLE32(reinterpret_cast<const std::uint8_t*>(Bytes.data() + At));
}

} // namespace

std::string ReadPcmWav(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        throw std::runtime_error(Path + ": cannot read");
    const std::string file(std::istreambuf_iterator<char>(in), {});
    const std::runtime_error notPcm(Path + ": not a WAV file of 16-bit PCM, 8000 Hz, mono");
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0)
        throw notPcm;
    std::string format;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        // Clamped to the bytes left, so a truncated last chunk is read to the file's end rather
        // than past it.
        const std::size_t size = std::min<std::size_t>(WavLE32(file, at + 4), file.size() - at - 8);
        const std::string id = file.substr(at, 4);
        if (id == "fmt ")
            format = file.substr(at + 8, size);
        else if (id == "data") {
            // A fmt chunk of at least 16 bytes must come before the data chunk. It is padded to
            // the buffer size ReadWaveFormat reads.
            if (format.size() < 16)
                throw notPcm;
            format.resize(std::max<std::size_t>(format.size(), TdeWaveFormat::BufferSize));
            const auto fields = mmsys::ReadWaveFormat(format.data());
            if (fields.FormatTag != mmsys::WAVE_FORMAT_PCM || fields.Channels != 1
                || fields.SamplesPerSec != 8000 || fields.BitsPerSample != 16)
                throw notPcm;
            // Drops an odd last byte so only whole 16-bit samples remain.
            return file.substr(at + 8, size & ~std::size_t { 1 });
        }
        // Chunks are padded to an even length.
        at += 8 + size + (size & 1);
    }
    throw notPcm;
}

GsmWavWriter::GsmWavWriter(const std::string& Path)
    : m_file(std::fopen(Path.c_str(), "w+b"))
{
    if (!m_file)
        throw std::runtime_error(Path + ": cannot write");
    WriteHeader();
}

GsmWavWriter::~GsmWavWriter()
{
    std::fclose(m_file);
}

void GsmWavWriter::Append(const std::string& Blocks)
{
    // WriteHeader leaves the position after the header, so appends must seek to the end first.
    std::fseek(m_file, 0, SEEK_END);
    std::fwrite(Blocks.data(), 1, Blocks.size(), m_file);
    m_dataSize += static_cast<std::uint32_t>(Blocks.size());
    WriteHeader();
}

void GsmWavWriter::WriteHeader()
{
    const TdeWaveFormat format = udpaudiowire::TransferFormat();
    const std::uint32_t formatSize = 18 + format.ExtraSize();
    // The dots are placeholders overwritten by put: RIFF size at 4, fmt size at 16, then a 4-byte
    // fact chunk holding the sample count, then the data chunk header.
    std::string header = "RIFF....WAVEfmt ....";
    header.append(reinterpret_cast<const char*>(format.Buffer()), formatSize);
    header += "fact....";
    header += "....";
    header += "data....";
    auto put = [&](std::size_t At, std::uint32_t Value) {
        mmsys::WriteLE32(reinterpret_cast<std::uint8_t*>(header.data() + At), Value);
    };
    const std::size_t fact = 20 + formatSize;
    put(4, static_cast<std::uint32_t>(header.size()) - 8 + m_dataSize);
    put(16, formatSize);
    put(fact + 4, 4);
    // Whole blocks times 320 samples. For example, 650 bytes give 10 blocks and 3200 samples.
    put(fact + 8, m_dataSize / BlockSize * 320);
    put(fact + 16, m_dataSize);
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), m_file);
    std::fflush(m_file);
}

} // namespace volm3
