#pragma once

// Helpers of the audio tests: WAV files, fixtures made with sox and espeak-ng, formats.

#include "deWaveFormat.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadFileBytes(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + Path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& Path, const Bytes& Data)
{
    std::ofstream out(Path, std::ios::binary);
    out.write(
        reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

struct WavFile {
    Bytes Format; // the "fmt " chunk
    Bytes Data; // the "data" chunk
};

inline WavFile ReadWav(const std::string& Path)
{
    const Bytes file = ReadFileBytes(Path);
    WavFile wav;
    auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(
            file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id(
            file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4);
        const std::size_t size = std::min<std::size_t>(le32(at + 4), file.size() - at - 8);
        Bytes body(file.begin() + static_cast<long>(at + 8),
            file.begin() + static_cast<long>(at + 8 + size));
        if (id == "fmt ")
            wav.Format = body;
        else if (id == "data")
            wav.Data = body;
        at += 8 + size + (size & 1);
    }
    return wav;
}

inline void RunCommand(const std::string& Command)
{
    if (std::system((Command + " 2>/dev/null").c_str()) != 0)
        throw std::runtime_error("failed: " + Command);
}

// Points ALSA at a private configuration in Dir, shaped like a machine's: its
// device list begins with "null", then "zarn_out", which writes what is played
// to Dir/out.raw, and "zarn_in", which records the bytes of InputFile; the
// "default" device plays on zarn_out and records from zarn_in.
inline void UsePrivateAlsaConfig(const std::string& Dir, const std::string& InputFile)
{
    std::ofstream conf(Dir + "/asound.conf");
    conf << "pcm.null { type null hint { show on description \"Discard all samples\" } }\n"
         << "pcm.zarn_out { type file slave.pcm \"null\" file \"" << Dir
         << "/out.raw\" format \"raw\" hint { show on description \"Out\" } }\n"
         << "pcm.zarn_in { type file slave.pcm \"null\" file \"" << Dir
         << "/discard.raw\" infile \"" << InputFile
         << "\" format \"raw\" hint { show on description \"In\" } }\n"
         << "pcm.!default { type asym playback.pcm \"zarn_out\" capture.pcm \"zarn_in\" }\n";
    conf.close();
    setenv("ALSA_CONFIG_PATH", (Dir + "/asound.conf").c_str(), 1);
}

inline TdeWaveFormat PcmFormat(std::uint16_t Channels, std::uint32_t Rate, std::uint16_t Bits)
{
    return PcmWaveFormat(Channels, Rate, Bits);
}

inline TdeWaveFormat GsmFormat()
{
    return GsmWaveFormat();
}

inline std::vector<std::int16_t> Samples(const Bytes& Data)
{
    std::vector<std::int16_t> s(Data.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(Data[2 * i] | Data[2 * i + 1] << 8);
    return s;
}
