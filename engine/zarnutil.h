#pragma once

// Field codec of the Volm3 message text.

#include "zarnmessage.h"

#include <cstdint>
#include <string>
#include <string_view>

// Cuts the first item off Text: Item is what stands before the first
// Delimiter, Text what follows it; without a Delimiter, Item takes all.
void Getitem(std::string& Text, std::string_view Delimiter, std::string& Item);

// 0xFF exclusive-or every byte of Text.
std::uint8_t MessageChecksum(std::string_view Text);

// Fields of a received fields text, always split at ";".
TVariantArray SplitFields(std::string_view Text);

// Appends empty texts until Fields has at least Count entries.
void PadFields(TVariantArray& Fields, int Count);

// 0 for the empty text and for anything that is not a whole decimal number
// within the 32-bit range (an optional "-", then digits); never throws.
std::int32_t FieldToInteger(const TVariant& Value);
// Parses a decimal 32-bit integer; false when Text is not one.
bool ParseDecimal(std::string_view Text, std::int32_t& Value);

// True for "T" or "TRUE" in any case.
bool FieldToBoolean(const TVariant& Value);

// The value's text form.
std::string FieldToString(const TVariant& Value);

// ESC followed by every byte of Text exclusive-or the scramble mask.
std::string ScrambleFields(std::string_view Text);
// The reverse: drops the leading ESC and unmasks the rest.
std::string UnscrambleFields(std::string_view Text);
