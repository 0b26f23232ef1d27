#pragma once

// Fields, rows and blob entries of a table, with the record layout its
// fields give: the value slots in field order, then the presence bitmap.

#include "datafield.h"
#include "fieldvalue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TDataRow {
    std::int32_t RowKey = 0;
    std::string Record; // RecordLength bytes
};

struct TDataBlob {
    std::int32_t BlobId = 0;
    std::int32_t FieldNo = 0;
    std::string Data;
};

class TTableContent {
public:
    // Numbers the fields, sizes their slots by type and lays them out in
    // order. False, changing nothing, when the record would not fit 32 bits
    // or a declared size is negative.
    bool SetFields(std::vector<TDataField> Fields);

    const std::vector<TDataField>& Fields() const { return m_fields; }
    std::int32_t DataLength() const { return m_dataLength; }
    std::int32_t FlagWords() const { return m_flagWords; }
    std::int32_t RecordLength() const { return m_recordLength; }

    std::vector<TDataRow> Rows;
    std::vector<TDataBlob> Blobs;

    // Called after blob entries were added from outside: later entries get
    // ids above every id there is.
    void NoteBlobIds();
    std::int32_t NextBlobId() const { return m_nextBlobId; }

    std::string EmptyRecord() const
    {
        return std::string(static_cast<std::size_t>(m_recordLength), '\0');
    }

    // Field is 0-based. Record must be RecordLength bytes long.
    bool IsNull(std::string_view Record, int Field) const;
    // Throws EDatabaseError "Field Offset Error <name>" when the slot holds
    // no valid value of the field's type.
    TFieldValue ReadValue(std::string_view Record, int Field) const;
    // Null clears the presence bit. A blob value goes into a new blob entry.
    // Throws EDatabaseError for a value of another kind or out of range.
    void WriteValue(std::string& Record, int Field, const TFieldValue& Value);

    // Removes the blob entries Record refers to, except those Kept refers
    // to as well (Kept is empty or a record of this layout).
    void DropBlobsOf(std::string_view Record, std::string_view Kept = {});
    // Removes the blob entries with ids from FirstId on.
    void DropBlobsFrom(std::int32_t FirstId);

private:
    const TDataBlob* FindBlob(std::int32_t BlobId, std::int32_t FieldNo) const;
    // The blob id in a present blob field's slot, 0 otherwise.
    std::int32_t BlobIdOf(std::string_view Record, int Field) const;
    std::size_t PresenceByte(int Field) const;
    void SetPresent(std::string& Record, int Field, bool Present) const;

    std::vector<TDataField> m_fields;
    std::int32_t m_dataLength = 0;
    std::int32_t m_flagWords = 2;
    std::int32_t m_recordLength = 8;
    std::int32_t m_nextBlobId = 1;
};
