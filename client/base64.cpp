/*
 * Converts bytes to and from base64 with the standard alphabet. The encoder indexes Alphabet by
 * six-bit values, and the decoder inverts it through a table built at compile time. The decoder
 * packs six bits per accepted character into a group and emits three bytes per four characters,
 * with a shorter tail at the end.
 */
#include "base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t Skip = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable()
{
    std::array<std::uint8_t, 256> table {};
    // Every byte outside the alphabet, including '=' and line breaks, keeps Skip, so the decoder
    // ignores it.
    table.fill(Skip);
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(Alphabet[i])] = i;
    return table;
}

constexpr auto DecodeTable = MakeDecodeTable();

} // namespace

std::string DecodeBase64(std::string_view Text)
{
    std::string out;
    // This is an upper bound: whole groups give at most size/4*3 bytes and a tail at most two
    // more. The string is trimmed to the real length before it is returned.
    out.resize(Text.size() / 4 * 3 + 3);
    char* dst = out.data();
    std::uint32_t group = 0;
    int count = 0;
    for (unsigned char c : Text) {
        const std::uint8_t sextet = DecodeTable[c];
        if (sextet == Skip)
            continue;
        group = group << 6 | sextet;
        if (++count == 4) {
            *dst++ = static_cast<char>(group >> 16);
            *dst++ = static_cast<char>(group >> 8);
            *dst++ = static_cast<char>(group);
            group = 0;
            count = 0;
        }
    }
    // Three leftover characters hold 18 bits, so shifting by 10 and by 2 gives two bytes. For
    // example, "TWE" gives 79236, which yields bytes 77 and 97, "Ma". A single leftover character
    // adds nothing.
    if (count == 3) {
        *dst++ = static_cast<char>(group >> 10);
        *dst++ = static_cast<char>(group >> 2);
    } else if (count == 2) {
        *dst++ = static_cast<char>(group >> 4);
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return out;
}

std::string EncodeBase64(std::string_view Bytes)
{
    std::string out;
    out.reserve((Bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&Bytes](std::size_t At) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At]));
    };
    for (; i + 3 <= Bytes.size(); i += 3) {
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += Alphabet[group >> 18];
        out += Alphabet[group >> 12 & 63];
        out += Alphabet[group >> 6 & 63];
        out += Alphabet[group & 63];
    }
    const std::size_t rest = Bytes.size() - i;
    if (rest == 0)
        return out;
    // One leftover byte gives two characters and "==". For example, "M" (77) puts 77<<16 in the
    // group, which gives 19 and 16 and so "TQ==".
    const std::uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += Alphabet[group >> 18];
    out += Alphabet[group >> 12 & 63];
    out += rest == 2 ? Alphabet[group >> 6 & 63] : '=';
    out += '=';
    return out;
}
