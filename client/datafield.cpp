/*
 * Maps field type codes to the size of their slot in a fixed-layout record and sorts them into the
 * blob, text and numeric groups. Each check is a switch over the FieldType codes, and any code not
 * listed falls to the default case.
 */
#include "datafield.h"

std::int32_t SlotSize(std::int32_t DataType, std::int32_t Declared)
{
    switch (DataType) {
    case FieldType::String:
    case FieldType::Bytes:
    case FieldType::FixedChar:
    case FieldType::WideString:
        // Only these types take the caller's declared size; every other type ignores Declared.
        return Declared;
    case FieldType::Guid:
        return GuidSize;
    case FieldType::SmallInt:
    case FieldType::Word:
    case FieldType::Boolean:
        return 2;
    case FieldType::Integer:
    case FieldType::Time:
    case FieldType::AutoInc:
        return 4;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd:
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::LargeInt:
        return 8;
    default:
        // Blob types store a four-byte id in the record; any other unlisted code gets size 0.
        return IsBlobType(DataType) ? 4 : 0;
    }
}

bool IsBlobType(std::int32_t DataType)
{
    switch (DataType) {
    case FieldType::VarBytes:
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::Graphic:
    case FieldType::FmtMemo:
    case FieldType::TypedBinary:
    case FieldType::DataSet:
        return true;
    default:
        return false;
    }
}

bool IsTextType(std::int32_t DataType)
{
    switch (DataType) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Guid:
    case FieldType::Memo:
    case FieldType::FmtMemo:
        return true;
    default:
        return false;
    }
}

bool IsNumericType(std::int32_t DataType)
{
    switch (DataType) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return true;
    default:
        return false;
    }
}

bool IsKnownType(std::int32_t DataType)
{
    // Declared is 1 so that string and bytes types, whose size follows Declared, count as known;
    // only codes that SlotSize maps to 0 are unknown.
    return SlotSize(DataType, 1) != 0;
}
