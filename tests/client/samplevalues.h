/*
 * Lists sample fields, each pairing a field type with a declared size, a slot size and a value at
 * or near an edge of its range. Fixed-width types declare 0 and get a slot that fits them; strings
 * and fixed bytes declare their length; blob-like types have a 4-byte slot whatever the value's
 * length, as the 300-character memo shows; the guid slot is 38, its braced text length.
 */
#pragma once

// One field of every type with a value that shows its encoding.

#include "datafield.h"
#include "fieldvalue.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

struct TSampleField {
    const char* Name;
    std::int32_t DataType;
    std::int32_t DeclaredSize;
    // Equals DeclaredSize for sized types and differs from it only for the guid.
    std::int32_t SlotSize;
    TFieldValue Value;
};

// The integer samples are the int32 and int64 minimums and the Word maximum 65535, so a wrong
// width or sign shows at once.
inline std::vector<TSampleField> SampleFields()
{
    using namespace std::string_literals;
    // Day number times MillisecondsPerDay plus milliseconds into the day, the same layout the
    // display tests use.
    const double dateTime = 738960.0 * MillisecondsPerDay + 45296789; // 2024-03-15 12:34:56.789
    return {
        { "Description", FieldType::String, 12, 12, "Kabeljauw \xe9"s },
        { "Small", FieldType::SmallInt, 0, 2, std::int64_t { -1234 } },
        { "Aantal", FieldType::Integer, 0, 4,
            std::int64_t { std::numeric_limits<std::int32_t>::min() } },
        { "Word", FieldType::Word, 0, 2, std::int64_t { 65535 } },
        { "Flag", FieldType::Boolean, 0, 2, true },
        { "Weight", FieldType::Float, 0, 8, 0.1 },
        { "SalesPrice", FieldType::Currency, 0, 8, 12.5 },
        { "Bcd", FieldType::Bcd, 0, 8, TBcdValue { -123456 } },
        { "Date", FieldType::Date, 0, 8, TDateValue { 738960 } },
        { "Time", FieldType::Time, 0, 4, TTimeValue { 45296789 } },
        { "Stamp", FieldType::DateTime, 0, 8, TDateTimeValue { dateTime } },
        { "Bytes", FieldType::Bytes, 4, 4, "\x00\x01\xfe\xff"s },
        { "VarBytes", FieldType::VarBytes, 0, 4, "v\0b"s },
        { "Serial", FieldType::AutoInc, 0, 4, std::int64_t { 7 } },
        { "Blob", FieldType::Blob, 0, 4, "blob \x01\x02"s },
        { "Memo", FieldType::Memo, 0, 4, std::string(300, 'm') },
        { "Graphic", FieldType::Graphic, 0, 4, "GIF89a"s },
        { "FmtMemo", FieldType::FmtMemo, 0, 4, "{\\rtf1}"s },
        { "Typed", FieldType::TypedBinary, 0, 4, "t"s },
        { "Fixed", FieldType::FixedChar, 3, 3, "abc"s },
        { "Wide", FieldType::WideString, 8, 8, "wide"s },
        { "Large", FieldType::LargeInt, 0, 8,
            std::int64_t { std::numeric_limits<std::int64_t>::min() } },
        { "Nested", FieldType::DataSet, 0, 4, "nested"s },
        { "Guid", FieldType::Guid, 16, 38, "{12345678-ABCD-EF01-2345-6789ABCDEF01}"s },
    };
}
