#pragma once

// Writes the tagged values of a table stream, integers and strings in their
// smallest form.

#include <cstdint>
#include <string>
#include <string_view>

class TTaggedWriter {
public:
    void WriteInteger(std::int32_t Value);
    void WriteString(std::string_view Text);
    void WriteListBegin();
    void WriteListEnd();

    const std::string& Bytes() const { return m_bytes; }

private:
    void WriteLE(std::uint32_t Value, int Count);

    std::string m_bytes;
};
