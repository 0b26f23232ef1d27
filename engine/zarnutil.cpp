/*
 * Turns Volm3 message text into fields and back. Getitem and SplitFields cut text, and the FieldTo
 * functions read a TVariant as its int64 alternative or else its string alternative.
 * ScrambleFields and UnscrambleFields mask a fields text behind a leading ESC. MessageChecksum
 * folds bytes by exclusive-or, and no function keeps state.
 */
#include "zarnutil.h"

#include <algorithm>
#include <cctype>
#include <charconv>

void Getitem(std::string& Text, std::string_view Delimiter, std::string& Item)
{
    // An empty delimiter counts as not found, since find("") returns 0 and would cut empty items
    // forever. With Text "a;b;c" and ";", Item becomes "a" and Text becomes "b;c".
    const auto p = Delimiter.empty() ? std::string::npos : Text.find(Delimiter);
    if (p == std::string::npos) {
        Item = std::move(Text);
        Text.clear();
        return;
    }
    Item.assign(Text, 0, p);
    Text.erase(0, p + Delimiter.size());
}

std::uint8_t MessageChecksum(std::string_view Text)
{
    // The sum starts at 0xFF, so an empty text gives 0xFF and "A" (0x41) gives 0xBE.
    std::uint8_t sum = 0xFF;
    for (char c : Text)
        sum ^= static_cast<std::uint8_t>(c);
    return sum;
}

TVariantArray SplitFields(std::string_view Text)
{
    TVariantArray fields;
    // Each separator adds one field, so "a;;b" reserves 3. The loop stops once the text is empty,
    // so "a;" yields only "a" and an empty text yields no fields.
    fields.reserve(
        static_cast<std::size_t>(std::count(Text.begin(), Text.end(), zarn::FieldSeparator)) + 1);
    while (!Text.empty()) {
        const auto p = Text.find(zarn::FieldSeparator);
        if (p == std::string_view::npos) {
            fields.emplace_back(std::string(Text));
            break;
        }
        fields.emplace_back(std::string(Text.substr(0, p)));
        Text.remove_prefix(p + 1);
    }
    return fields;
}

void PadFields(TVariantArray& Fields, int Count)
{
    // A Count of zero or less does nothing, and Fields is never shrunk.
    if (Count > 0 && Fields.size() < static_cast<std::size_t>(Count))
        Fields.resize(static_cast<std::size_t>(Count), TVariant(std::string()));
}

bool ParseDecimal(std::string_view Text, std::int32_t& Value)
{
    // from_chars takes a leading "-" but no "+" and no white space.
    if (Text.empty() || Text.front() == '+')
        return false;
    const char* end = Text.data() + Text.size();
    auto [ptr, ec] = std::from_chars(Text.data(), end, Value);
    return ec == std::errc() && ptr == end;
}

std::int32_t FieldToInteger(const TVariant& Value)
{
    // A number outside the 32-bit range gives 0 rather than being truncated; 2147483648 gives 0.
    if (const auto* number = std::get_if<std::int64_t>(&Value)) {
        if (*number < INT32_MIN || *number > INT32_MAX)
            return 0;
        return static_cast<std::int32_t>(*number);
    }
    std::int32_t result = 0;
    // Texts such as " 7" or "7x" fail ParseDecimal and give 0.
    return ParseDecimal(std::get<std::string>(Value), result) ? result : 0;
}

bool FieldToBoolean(const TVariant& Value)
{
    const auto* text = std::get_if<std::string>(&Value);
    // A text longer than four characters cannot be "T" or "TRUE". A non-text value, such as the
    // number 1, is false.
    if (!text || text->empty() || text->size() > 4)
        return false;
    std::string upper = *text;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "T" || upper == "TRUE";
}

std::string FieldToString(const TVariant& Value)
{
    if (const auto* number = std::get_if<std::int64_t>(&Value))
        return std::to_string(*number);
    return std::get<std::string>(Value);
}

std::string ScrambleFields(std::string_view Text)
{
    std::string out;
    // One extra byte is reserved for the leading ESC.
    out.reserve(Text.size() + 1);
    out += zarn::ESC;
    for (char c : Text)
        out += static_cast<char>(c ^ zarn::ScrambleMask);
    return out;
}

std::string UnscrambleFields(std::string_view Text)
{
    // ESC is dropped only when it comes first, so UnscrambleFields(ScrambleFields(x)) gives x
    // back.
    if (!Text.empty() && Text.front() == zarn::ESC)
        Text.remove_prefix(1);
    std::string out(Text);
    for (char& c : out)
        c = static_cast<char>(c ^ zarn::ScrambleMask);
    return out;
}
