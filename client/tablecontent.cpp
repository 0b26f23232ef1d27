/*
 * Keeps a table's field layout, rows and blob entries, and converts between typed field values and
 * the fixed-width bytes of a record. SetFields fixes each field's slot offset, slot size and the
 * record length. ReadValue and WriteValue then access a slot little-endian at its offset and keep
 * the field's presence bit in the bitmap after the slots. Blob values are not stored in the
 * record: the slot holds an id, and the bytes live in Blobs, keyed by id and field number, which
 * DropBlobsOf and DropBlobsFrom prune.
 */
#include "tablecontent.h"

#include "dataerrors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

template <typename T> T LoadLE(std::string_view Record, std::size_t At)
{
    using U = std::make_unsigned_t<T>;
    // Bytes are assembled in the unsigned type so shifts never touch a sign bit, and the final
    // cast restores the sign. For example, bytes FE FF read as int16 give 0xFFFE, then -2.
    U value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<U>(
            static_cast<U>(static_cast<unsigned char>(Record[At + i])) << (8 * i));
    return static_cast<T>(value);
}

template <typename T> void StoreLE(std::string& Record, std::size_t At, T Value)
{
    // Converting to unsigned first makes negative values shift predictably, so -2 as int16 stores
    // FE then FF.
    auto value = static_cast<std::make_unsigned_t<T>>(Value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        Record[At + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

double LoadDouble(std::string_view Record, std::size_t At)
{
    // The double's bit pattern is kept as eight little-endian bytes, independent of host byte
    // order.
    return std::bit_cast<double>(LoadLE<std::uint64_t>(Record, At));
}

void StoreDouble(std::string& Record, std::size_t At, double Value)
{
    StoreLE(Record, At, std::bit_cast<std::uint64_t>(Value));
}

[[noreturn]] void InvalidValue(const TDataField& Field)
{
    throw EDatabaseError("Invalid value for field '" + Field.Name + "'");
}

template <typename T> T CheckedInteger(const TDataField& Field, const TFieldValue& Value)
{
    std::int64_t number = 0;
    if (const auto* i = std::get_if<std::int64_t>(&Value))
        number = *i;
    else
        InvalidValue(Field);
    // The range is checked in int64 before narrowing. For example, 40000 for a SmallInt exceeds
    // 32767 and throws, and -1 for a Word is below 0 and throws.
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
        throw EDatabaseError("Value out of range for field '" + Field.Name + "'");
    return static_cast<T>(number);
}

double FloatOf(const TDataField& Field, const TFieldValue& Value)
{
    if (const auto* d = std::get_if<double>(&Value))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&Value))
        return static_cast<double>(*i);
    InvalidValue(Field);
}

template <typename T> const T& ValueOf(const TDataField& Field, const TFieldValue& Value)
{
    if (const auto* v = std::get_if<T>(&Value))
        return *v;
    InvalidValue(Field);
}

} // namespace

bool TTableContent::SetFields(std::vector<TDataField> Fields)
{
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        TDataField& field = Fields[i];
        // SlotSize fixes the byte count for the type, and a negative result rejects the whole
        // list.
        field.Size = SlotSize(field.DataType, field.Size);
        // The offset is checked before this field's size is added; the final record length is
        // checked after the loop.
        if (field.Size < 0 || offset > limit)
            return false;
        // FieldNo is 1-based, while the field index the other methods take is 0-based.
        field.FieldNo = static_cast<std::int32_t>(i + 1);
        field.Offset = static_cast<std::int32_t>(offset);
        offset += field.Size;
    }
    // There is one 32-bit flag word per 32 fields, plus two more. For example, 3 fields give 2
    // words and 40 fields give 3, so 3 fields with 20 slot bytes make a 28-byte record.
    const std::int64_t flagWords = static_cast<std::int64_t>(Fields.size()) / 32 + 2;
    const std::int64_t recordLength = offset + 4 * flagWords;
    if (recordLength > limit)
        return false;
    // Members change only here, after every check has passed, so a rejected list leaves the old
    // layout intact.
    m_fields = std::move(Fields);
    m_dataLength = static_cast<std::int32_t>(offset);
    m_flagWords = static_cast<std::int32_t>(flagWords);
    m_recordLength = static_cast<std::int32_t>(recordLength);
    return true;
}

void TTableContent::NoteBlobIds()
{
    for (const TDataBlob& blob : Blobs)
        if (blob.BlobId >= m_nextBlobId)
            m_nextBlobId = blob.BlobId == std::numeric_limits<std::int32_t>::max()
                ? blob.BlobId
                : blob.BlobId + 1;
}

std::size_t TTableContent::PresenceByte(int Field) const
{
    const auto n = static_cast<std::size_t>(Field);
    // Presence bits start one byte past the data, with one 4-byte word per 32 fields and one byte
    // per 8 fields within the word. For example, field 40 is bit 0 of byte DataLength+6.
    return static_cast<std::size_t>(m_dataLength) + 1 + 4 * (n / 32) + n % 32 / 8;
}

bool TTableContent::IsNull(std::string_view Record, int Field) const
{
    // A field of unknown type always reads as null, whatever its bit says.
    if (!IsKnownType(m_fields[static_cast<std::size_t>(Field)].DataType))
        return true;
    const auto bits = static_cast<unsigned char>(Record[PresenceByte(Field)]);
    return (bits >> (Field % 8) & 1) == 0;
}

void TTableContent::SetPresent(std::string& Record, int Field, bool Present) const
{
    char& bits = Record[PresenceByte(Field)];
    const auto mask = static_cast<char>(1 << (Field % 8));
    bits = static_cast<char>(Present ? bits | mask : bits & ~mask);
}

const TDataBlob* TTableContent::FindBlob(std::int32_t BlobId, std::int32_t FieldNo) const
{
    if (BlobId <= 0)
        return nullptr;
    const auto it = std::find_if(Blobs.begin(), Blobs.end(),
        [&](const TDataBlob& blob) { return blob.BlobId == BlobId && blob.FieldNo == FieldNo; });
    return it == Blobs.end() ? nullptr : &*it;
}

TFieldValue TTableContent::ReadValue(std::string_view Record, int Field) const
{
    if (IsNull(Record, Field))
        return std::monostate {};
    const TDataField& field = m_fields[static_cast<std::size_t>(Field)];
    const auto at = static_cast<std::size_t>(field.Offset);
    switch (field.DataType) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Guid: {
        const std::string_view slot = Record.substr(at, static_cast<std::size_t>(field.Size));
        // Text-like slots end at the first zero byte or at the slot size, whichever comes first.
        // Bytes keep the whole slot, zeros included.
        return std::string(slot.substr(0, slot.find('\0')));
    }
    case FieldType::Bytes:
        return std::string(Record.substr(at, static_cast<std::size_t>(field.Size)));
    case FieldType::SmallInt:
        return std::int64_t { LoadLE<std::int16_t>(Record, at) };
    case FieldType::Word:
        return std::int64_t { LoadLE<std::uint16_t>(Record, at) };
    case FieldType::Integer:
    case FieldType::AutoInc:
        return std::int64_t { LoadLE<std::int32_t>(Record, at) };
    case FieldType::LargeInt:
        return LoadLE<std::int64_t>(Record, at);
    case FieldType::Boolean:
        return LoadLE<std::uint16_t>(Record, at) != 0;
    case FieldType::Float:
    case FieldType::Currency:
        return LoadDouble(Record, at);
    case FieldType::Bcd:
        return TBcdValue { LoadLE<std::int64_t>(Record, at) };
    case FieldType::Date:
        return TDateValue { LoadLE<std::int32_t>(Record, at) };
    case FieldType::Time: {
        const TTimeValue time { LoadLE<std::int32_t>(Record, at) };
        // An out-of-range time or date-time breaks out of the switch to the offset error below
        // instead of returning a value.
        if (!IsValidTime(time))
            break;
        return time;
    }
    case FieldType::DateTime: {
        const TDateTimeValue dateTime { LoadDouble(Record, at) };
        if (!IsValidDateTime(dateTime))
            break;
        return dateTime;
    }
    default: {
        // Every remaining type is read as a blob: the slot's id and the field number select the
        // entry, and a missing entry gives an empty string.
        const TDataBlob* blob = FindBlob(BlobIdOf(Record, Field), field.FieldNo);
        return blob ? blob->Data : std::string();
    }
    }
    throw EDatabaseError("Field Offset Error " + field.Name);
}

void TTableContent::WriteValue(std::string& Record, int Field, const TFieldValue& Value)
{
    const TDataField& field = m_fields[static_cast<std::size_t>(Field)];
    // Null touches only the presence bit. The slot keeps its old bytes, and for a blob field the
    // entry is not dropped here.
    if (std::holds_alternative<std::monostate>(Value)) {
        SetPresent(Record, Field, false);
        return;
    }
    const auto at = static_cast<std::size_t>(field.Offset);
    const auto size = static_cast<std::size_t>(field.Size);
    switch (field.DataType) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Guid:
    case FieldType::Bytes: {
        const std::string& bytes = ValueOf<std::string>(field, Value);
        // Longer values are cut to the slot size and shorter ones zero-padded, so ReadValue's
        // search for a zero finds the end.
        const std::size_t n = std::min(bytes.size(), size);
        std::memcpy(Record.data() + at, bytes.data(), n);
        std::memset(Record.data() + at + n, 0, size - n);
        break;
    }
    case FieldType::SmallInt:
        StoreLE(Record, at, CheckedInteger<std::int16_t>(field, Value));
        break;
    case FieldType::Word:
        StoreLE(Record, at, CheckedInteger<std::uint16_t>(field, Value));
        break;
    case FieldType::Integer:
    case FieldType::AutoInc:
        StoreLE(Record, at, CheckedInteger<std::int32_t>(field, Value));
        break;
    case FieldType::LargeInt:
        StoreLE(Record, at, CheckedInteger<std::int64_t>(field, Value));
        break;
    case FieldType::Boolean:
        StoreLE<std::uint16_t>(Record, at, ValueOf<bool>(field, Value) ? 1 : 0);
        break;
    case FieldType::Float:
    case FieldType::Currency:
        StoreDouble(Record, at, FloatOf(field, Value));
        break;
    case FieldType::Bcd:
        StoreLE(Record, at, ValueOf<TBcdValue>(field, Value).Scaled);
        break;
    case FieldType::Date:
        StoreLE(Record, at, ValueOf<TDateValue>(field, Value).Day);
        break;
    case FieldType::Time:
        if (!IsValidTime(ValueOf<TTimeValue>(field, Value)))
            InvalidValue(field);
        StoreLE(Record, at, std::get<TTimeValue>(Value).Milliseconds);
        break;
    case FieldType::DateTime:
        if (!IsValidDateTime(ValueOf<TDateTimeValue>(field, Value)))
            InvalidValue(field);
        StoreDouble(Record, at, std::get<TDateTimeValue>(Value).Milliseconds);
        break;
    default:
        // If the value is not a string, ValueOf throws while the entry is built, before it is
        // added or the id advances.
        if (!IsBlobType(field.DataType) || m_nextBlobId == std::numeric_limits<std::int32_t>::max())
            InvalidValue(field);
        Blobs.push_back({ m_nextBlobId, field.FieldNo, ValueOf<std::string>(field, Value) });
        StoreLE(Record, at, m_nextBlobId++);
        break;
    }
    // The presence bit is set last, so a conversion that throws above leaves the field's null
    // state as it was.
    SetPresent(Record, Field, true);
}

std::int32_t TTableContent::BlobIdOf(std::string_view Record, int Field) const
{
    const TDataField& field = m_fields[static_cast<std::size_t>(Field)];
    if (!IsBlobType(field.DataType) || IsNull(Record, Field))
        return 0;
    return LoadLE<std::int32_t>(Record, static_cast<std::size_t>(field.Offset));
}

void TTableContent::DropBlobsOf(std::string_view Record, std::string_view Kept)
{
    for (int i = 0; i < static_cast<int>(m_fields.size()); ++i) {
        const std::int32_t id = BlobIdOf(Record, i);
        // A blob that Kept also refers to under the same field is left alone; an empty Kept keeps
        // nothing.
        if (id <= 0 || (!Kept.empty() && BlobIdOf(Kept, i) == id))
            continue;
        const std::int32_t fieldNo = m_fields[static_cast<std::size_t>(i)].FieldNo;
        std::erase_if(Blobs,
            [&](const TDataBlob& blob) { return blob.BlobId == id && blob.FieldNo == fieldNo; });
    }
}

void TTableContent::DropBlobsFrom(std::int32_t FirstId)
{
    // Discards every entry whose id is at or above FirstId, whatever field it belongs to.
    std::erase_if(Blobs, [FirstId](const TDataBlob& blob) { return blob.BlobId >= FirstId; });
}
