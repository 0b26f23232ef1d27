#pragma once

// Reads the tagged values of a table stream. Every read is bounds-checked:
// a stream that ends too early throws EReadError "Stream read error", a
// wrong tag EReadError "Invalid property value".

#include <cstdint>
#include <string_view>

class TTaggedReader {
public:
    explicit TTaggedReader(std::string_view Bytes)
        : m_bytes(Bytes)
    {
    }

    // Tags 2, 3 and 4, sign-extended.
    std::int32_t ReadInteger();
    // Tags 6 and 12; the view points into the stream.
    std::string_view ReadString();
    // Tag 1.
    void ReadListBegin();
    // True, without consuming it, when the next tag is 0.
    bool EndOfList();
    // Tag 0.
    void ReadListEnd();

private:
    std::uint8_t ReadTag();
    std::string_view Take(std::size_t Count);

    std::string_view m_bytes;
    std::size_t m_position = 0;
};
