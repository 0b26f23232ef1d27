/*
 * Builds one-line JSON objects by appending key and value text to a string that starts with "{"
 * and is closed only when Text() is called, and prints each finished line. Every Add overload
 * formats its value and passes through AddRaw, which calls Key to insert the separator and quoted
 * key. JsonString escapes the text and maps each byte above 0x7F to a two-byte UTF-8 sequence.
 */
#include "json.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace volm3 {

std::string JsonString(const std::string& Text)
{
    std::string out;
    out.reserve(Text.size() + 2);
    out += '"';
    // Bytes are read as unsigned so values from 0x80 upward compare correctly below.
    for (unsigned char c : Text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                // The byte's value is taken as the code point, for example 0xE9 becomes the bytes
                // C3 A9.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
    out += '"';
    return out;
}

void JsonObject::Key(const std::string& Key)
{
    // A size above 1 means a member already follows the opening brace, so a separator is needed.
    if (m_text.size() > 1)
        m_text += ", ";
    m_text += JsonString(Key);
    m_text += ": ";
}

JsonObject& JsonObject::Add(const std::string& Key, const std::string& Text)
{
    return AddRaw(Key, JsonString(Text));
}

JsonObject& JsonObject::Add(const std::string& Key, const char* Text)
{
    return AddRaw(Key, JsonString(Text));
}

JsonObject& JsonObject::Add(const std::string& Key, std::int64_t Number)
{
    return AddRaw(Key, std::to_string(Number));
}

JsonObject& JsonObject::Add(const std::string& Key, double Number)
{
    // JSON has no NaN or infinity, so such values become null.
    if (!std::isfinite(Number))
        return AddNull(Key);
    char buf[32];
    // 17 significant digits are enough to read the same double back.
    std::snprintf(buf, sizeof buf, "%.17g", Number);
    return AddRaw(Key, buf);
}

JsonObject& JsonObject::Add(const std::string& Key, bool Value)
{
    return AddRaw(Key, Value ? "true" : "false");
}

JsonObject& JsonObject::Add(const std::string& Key, const std::vector<std::string>& Texts)
{
    std::string list = "[";
    for (std::size_t i = 0; i < Texts.size(); ++i) {
        if (i)
            list += ", ";
        list += JsonString(Texts[i]);
    }
    list += "]";
    return AddRaw(Key, list);
}

JsonObject& JsonObject::AddNull(const std::string& Key)
{
    return AddRaw(Key, "null");
}

JsonObject& JsonObject::AddRaw(const std::string& Key, const std::string& Json)
{
    this->Key(Key);
    m_text += Json;
    return *this;
}

void PrintLine(const std::string& Line)
{
    // Flushed on every line so a reader on a pipe sees each event at once.
    std::cout << Line << '\n' << std::flush;
}

} // namespace volm3
