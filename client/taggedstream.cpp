/*
 * Encodes and decodes the tagged values of a table stream: each value starts with a one-byte tag
 * naming its kind and width, followed by little-endian bytes. The reader walks a borrowed byte
 * view with a position that only moves forward. The writer appends to its own buffer and picks the
 * shortest form a value fits, so what it writes reads back through the matching reader call.
 */
#include "dataerrors.h"
#include "taggedreader.h"
#include "taggedwriter.h"

namespace {

enum Tag : std::uint8_t {
    EndOfListTag = 0,
    ListTag = 1,
    Int8Tag = 2,
    Int16Tag = 3,
    Int32Tag = 4,
    StringTag = 6,
    LongStringTag = 12,
};

[[noreturn]] void StreamReadError()
{
    throw EReadError("Stream read error");
}
[[noreturn]] void InvalidPropertyValue()
{
    throw EReadError("Invalid property value");
}

std::uint32_t LoadLE(std::string_view Bytes)
{
    std::uint32_t value = 0;
    // Reads as many bytes as the view holds, which is at most four from the callers here.
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[i])) << (8 * i);
    return value;
}

} // namespace

std::string_view TTaggedReader::Take(std::size_t Count)
{
    // Comparing against the remaining count rather than adding to the position keeps a huge length
    // from a long-string header from wrapping around.
    if (Count > m_bytes.size() - m_position)
        StreamReadError();
    const std::string_view taken = m_bytes.substr(m_position, Count);
    m_position += Count;
    return taken;
}

std::uint8_t TTaggedReader::ReadTag()
{
    return static_cast<std::uint8_t>(Take(1)[0]);
}

std::int32_t TTaggedReader::ReadInteger()
{
    switch (ReadTag()) {
    case Int8Tag:
        // Narrowing to the signed width before widening sign-extends, so byte FF gives -1, not
        // 255.
        return static_cast<std::int8_t>(LoadLE(Take(1)));
    case Int16Tag:
        return static_cast<std::int16_t>(LoadLE(Take(2)));
    case Int32Tag:
        return static_cast<std::int32_t>(LoadLE(Take(4)));
    default:
        InvalidPropertyValue();
    }
}

std::string_view TTaggedReader::ReadString()
{
    switch (ReadTag()) {
    case StringTag:
        // The short form's length is one byte, so it covers 0 to 255 bytes.
        return Take(static_cast<unsigned char>(Take(1)[0]));
    case LongStringTag:
        return Take(LoadLE(Take(4)));
    default:
        InvalidPropertyValue();
    }
}

void TTaggedReader::ReadListBegin()
{
    if (ReadTag() != ListTag)
        InvalidPropertyValue();
}

bool TTaggedReader::EndOfList()
{
    if (m_position >= m_bytes.size())
        StreamReadError();
    return m_bytes[m_position] == EndOfListTag;
}

void TTaggedReader::ReadListEnd()
{
    if (ReadTag() != EndOfListTag)
        InvalidPropertyValue();
}

void TTaggedWriter::WriteLE(std::uint32_t Value, int Count)
{
    for (int i = 0; i < Count; ++i)
        m_bytes += static_cast<char>(Value >> (8 * i) & 0xFF);
}

void TTaggedWriter::WriteInteger(std::int32_t Value)
{
    // For example, 100 takes tag 2 and one byte, 200 takes tag 3 and bytes C8 00, and 40000 takes
    // tag 4 and four bytes.
    if (Value >= -128 && Value <= 127) {
        m_bytes += static_cast<char>(Int8Tag);
        WriteLE(static_cast<std::uint32_t>(Value), 1);
    } else if (Value >= -32768 && Value <= 32767) {
        m_bytes += static_cast<char>(Int16Tag);
        WriteLE(static_cast<std::uint32_t>(Value), 2);
    } else {
        m_bytes += static_cast<char>(Int32Tag);
        WriteLE(static_cast<std::uint32_t>(Value), 4);
    }
}

void TTaggedWriter::WriteString(std::string_view Text)
{
    // This threshold matches the one-byte length the reader's short form expects.
    if (Text.size() <= 255) {
        m_bytes += static_cast<char>(StringTag);
        WriteLE(static_cast<std::uint32_t>(Text.size()), 1);
    } else {
        m_bytes += static_cast<char>(LongStringTag);
        WriteLE(static_cast<std::uint32_t>(Text.size()), 4);
    }
    m_bytes += Text;
}

void TTaggedWriter::WriteListBegin()
{
    m_bytes += static_cast<char>(ListTag);
}

void TTaggedWriter::WriteListEnd()
{
    m_bytes += static_cast<char>(EndOfListTag);
}
