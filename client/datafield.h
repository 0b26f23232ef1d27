#pragma once

// A field of an in-memory table, its type codes and slot sizes.

#include <cstdint>
#include <string>

namespace FieldType {
enum : std::int32_t {
    String = 1,
    SmallInt = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    Bcd = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    Graphic = 17,
    FmtMemo = 18,
    TypedBinary = 21,
    FixedChar = 23,
    WideString = 24,
    LargeInt = 25,
    DataSet = 29,
    Guid = 35,
};
}

inline constexpr std::int32_t GuidSize = 38;

struct TDataField {
    std::int32_t FieldNo = 0; // 1-based position in the field list
    std::int32_t Size = 0; // bytes of its slot in a record
    std::int32_t Offset = 0; // of its slot in a record
    std::int32_t DataType = 0;
    std::string Name;
};

// Bytes a field of DataType takes in a record; Declared counts only for the
// string and bytes types, GUIDs take 38, unknown types nothing.
std::int32_t SlotSize(std::int32_t DataType, std::int32_t Declared);

// One of the codes above; other codes have no slot and no value.
bool IsKnownType(std::int32_t DataType);
// The slot holds a blob id.
bool IsBlobType(std::int32_t DataType);
// The value is 8-bit text (strings, GUIDs, memos).
bool IsTextType(std::int32_t DataType);
// The value is an integer, float, currency or BCD number.
bool IsNumericType(std::int32_t DataType);
