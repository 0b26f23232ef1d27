#pragma once

// One JSON object per output line. Texts are 8-bit: each byte above 0x7F
// becomes the code point U+0080..U+00FF, so every byte is shown one-to-one.

#include <cstdint>
#include <string>
#include <vector>

namespace volm3 {

// A JSON string literal (with quotes) for an 8-bit text.
std::string JsonString(const std::string& Text);

class JsonObject {
public:
    JsonObject& Add(const std::string& Key, const std::string& Text);
    JsonObject& Add(const std::string& Key, const char* Text);
    JsonObject& Add(const std::string& Key, std::int64_t Number);
    JsonObject& Add(const std::string& Key, int Number)
    {
        return Add(Key, std::int64_t { Number });
    }
    JsonObject& Add(const std::string& Key, double Number);
    JsonObject& Add(const std::string& Key, bool Value);
    JsonObject& Add(const std::string& Key, const std::vector<std::string>& Texts);
    JsonObject& AddNull(const std::string& Key);
    // Key with an already formed JSON value (an object, an array, a literal).
    JsonObject& AddRaw(const std::string& Key, const std::string& Json);

    std::string Text() const { return m_text + "}"; }

private:
    void Key(const std::string& Key);
    std::string m_text = "{";
};

// Writes Line and a line break to standard output and flushes.
void PrintLine(const std::string& Line);

} // namespace volm3
