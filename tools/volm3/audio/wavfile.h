#pragma once

// WAV files of the audio commands: reading 16-bit PCM 8000 Hz mono, and writing
// GSM 6.10 blocks as they come, with the header kept valid after every write.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace volm3 {

// The samples of a WAV file in 16-bit PCM, 8000 Hz, mono; anything else throws.
std::string ReadPcmWav(const std::string& Path);

// A WAV file of GSM 6.10 blocks (format tag 49, 65 bytes per 320 samples).
class GsmWavWriter {
public:
    explicit GsmWavWriter(const std::string& Path);
    ~GsmWavWriter();
    GsmWavWriter(const GsmWavWriter&) = delete;
    GsmWavWriter& operator=(const GsmWavWriter&) = delete;

    // Blocks must be whole; the header counts them at once.
    void Append(const std::string& Blocks);

    static constexpr std::size_t BlockSize = 65;

private:
    void WriteHeader();

    std::FILE* m_file;
    std::uint32_t m_dataSize = 0;
};

} // namespace volm3
