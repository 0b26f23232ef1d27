/*
 * Checks the tagged binary stream that TMemTable saves and loads: three named lists holding
 * fields, rows and blobs, each built from tagged integers and strings. RawStream writes that
 * layout tag by tag, and RecordWithOnlyField builds records by hand with their presence bits, so
 * loading is checked against the layout rather than the table's own writer. The tests cover round
 * trips, integer tag forms, where the presence bitmap sits, string slots, short and long string
 * tags, and layout computed over stored sizes. They also cover blob lookup, base64 input, and the
 * errors raised by truncated, malformed or out-of-range data, after which the table is closed and
 * empty.
 */
#include "samplevalues.h"

#include "base64.h"
#include "dataerrors.h"
#include "memtable.h"
#include "taggedreader.h"
#include "taggedwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// A stream written tag by tag, so that the reader is tested against the
// layout itself rather than against our own writer.
std::string RawStream(const std::vector<TDataField>& Fields, const std::vector<TDataRow>& Rows,
    const std::vector<TDataBlob>& Blobs = {})
{
    // Entry order: FieldNo, Size, Offset, DataType, Name for fields; RowKey and record bytes for
    // rows; BlobId, FieldNo and Data for blobs.
    TTaggedWriter writer;
    writer.WriteString("TDataFieldList");
    writer.WriteListBegin();
    for (const TDataField& field : Fields) {
        writer.WriteInteger(field.FieldNo);
        writer.WriteInteger(field.Size);
        writer.WriteInteger(field.Offset);
        writer.WriteInteger(field.DataType);
        writer.WriteString(field.Name);
    }
    writer.WriteListEnd();
    writer.WriteString("TDataRowList");
    writer.WriteListBegin();
    for (const TDataRow& row : Rows) {
        writer.WriteInteger(row.RowKey);
        writer.WriteString(row.Record);
    }
    writer.WriteListEnd();
    writer.WriteString("TDataBlobList");
    writer.WriteListBegin();
    for (const TDataBlob& blob : Blobs) {
        writer.WriteInteger(blob.BlobId);
        writer.WriteInteger(blob.FieldNo);
        writer.WriteString(blob.Data);
    }
    writer.WriteListEnd();
    return writer.Bytes();
}

// Consecutive 4-byte integer slots, e.g. field 3 at offset 8, named F1, F2, ...
std::vector<TDataField> IntegerFields(int Count)
{
    std::vector<TDataField> fields;
    for (int n = 1; n <= Count; ++n)
        fields.push_back({ n, 4, 4 * (n - 1), FieldType::Integer, "F" + std::to_string(n) });
    return fields;
}

// Little-endian: byte i receives bits 8i to 8i+7 of Value.
void PutInt32(std::string& Record, std::size_t At, std::uint32_t Value)
{
    for (int i = 0; i < 4; ++i)
        Record[At + static_cast<std::size_t>(i)] = static_cast<char>(Value >> (8 * i));
}

// A record of Count integer fields where only field N (1-based) has a
// value: N itself in its slot, and its presence bit set by hand.
std::string RecordWithOnlyField(int Count, int N)
{
    const std::size_t dataLength = 4 * static_cast<std::size_t>(Count);
    std::string record(dataLength + 4 * static_cast<std::size_t>(Count / 32 + 2), '\0');
    PutInt32(record, 4 * static_cast<std::size_t>(N - 1), static_cast<std::uint32_t>(N));
    // The bitmap starts one byte past the value area, and field N is bit (N-1)%32 of word
    // (N-1)/32. For Count 33 and N 33: the value area is 132 bytes, the record is 132 + 4*3 = 144
    // bytes, and the bit is bit 0 of the word at 137.
    const std::size_t word = dataLength + 1 + 4 * static_cast<std::size_t>((N - 1) / 32);
    std::uint32_t bits = 0;
    std::memcpy(&bits, record.data() + word, 4);
    PutInt32(record, word, bits | 1U << ((N - 1) % 32));
    return record;
}

// One row with every sample value from SampleFields and one all-null row.
std::string SampleStream()
{
    TMemTable table;
    for (const TSampleField& sample : SampleFields())
        table.DefineField(sample.Name, sample.DataType, sample.DeclaredSize);
    table.Open();
    table.Append();
    for (const TSampleField& sample : SampleFields())
        table.SetValue(sample.Name, sample.Value);
    table.Post();
    table.Append(); // all null
    table.Post();
    return table.SaveToStream();
}

// The state every failed load must leave behind.
void ExpectClosedAndEmpty(const TMemTable& Table)
{
    EXPECT_FALSE(Table.Active());
    EXPECT_EQ(Table.FieldCount(), 0);
    EXPECT_EQ(Table.RecordCount(), 0);
    EXPECT_TRUE(Table.Content().Blobs.empty());
}

// Returns the EReadError text, or "loaded" on success; any other exception type passes through.
std::string LoadError(TMemTable& Table, const std::string& Bytes)
{
    try {
        Table.LoadFromStream(Bytes);
    } catch (const EReadError& e) {
        return e.what();
    }
    return "loaded";
}

} // namespace

// Offsets must be the running sum of slot sizes; the sample row yields 7 blobs; saving again must
// reproduce the bytes exactly.
TEST(DataSetStream, EveryFieldTypeRoundTripsWithValuesAndNulls)
{
    const std::string saved = SampleStream();
    TMemTable table;
    table.LoadFromStream(saved);

    ASSERT_TRUE(table.Active());
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.RecNo(), 0);
    const auto samples = SampleFields();
    ASSERT_EQ(table.FieldCount(), static_cast<int>(samples.size()));
    std::int32_t offset = 0;
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TSampleField& sample = samples[static_cast<std::size_t>(i)];
        const TDataField& field = table.Fields()[static_cast<std::size_t>(i)];
        SCOPED_TRACE(sample.Name);
        EXPECT_EQ(field.Name, sample.Name);
        EXPECT_EQ(field.FieldNo, i + 1);
        EXPECT_EQ(field.DataType, sample.DataType);
        EXPECT_EQ(field.Size, sample.SlotSize);
        EXPECT_EQ(field.Offset, offset);
        offset += field.Size;
        EXPECT_EQ(table.RowValue(0, i), sample.Value);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(table.RowValue(1, i)));
    }
    EXPECT_EQ(table.Content().DataLength(), offset);
    EXPECT_EQ(table.Content().Blobs.size(), 7U);
    EXPECT_EQ(table.SaveToStream(), saved);
}

// Tag 2 holds one byte, 3 two and 4 four, little-endian, using the smallest tag that holds the
// signed value. For example, 128 does not fit a signed byte, so it becomes tag 3 with bytes 80 00.
TEST(TaggedValues, IntegersTakeTheSmallestFormAndReadBackSignExtended)
{
    const struct {
        std::int32_t Value;
        std::string Tagged;
    } cases[] = {
        { 0, "\x02\x00"s },
        { -1, "\x02\xff"s },
        { -128, "\x02\x80"s },
        { 127, "\x02\x7f"s },
        { 128, "\x03\x80\x00"s },
        { -129, "\x03\x7f\xff"s },
        { -32768, "\x03\x00\x80"s },
        { 32768, "\x04\x00\x80\x00\x00"s },
        { std::numeric_limits<std::int32_t>::min(), "\x04\x00\x00\x00\x80"s },
    };
    for (const auto& c : cases) {
        TTaggedWriter writer;
        writer.WriteInteger(c.Value);
        EXPECT_EQ(writer.Bytes(), c.Tagged) << c.Value;
        TTaggedReader reader(c.Tagged);
        EXPECT_EQ(reader.ReadInteger(), c.Value);
    }
    // A wider form than needed reads the same.
    const std::string wideForm = "\x04\xff\xff\xff\xff"s;
    TTaggedReader wide(wideForm);
    EXPECT_EQ(wide.ReadInteger(), -1);
}

TEST(TaggedValues, EmptyTableIsThreeNamedEmptySections)
{
    TMemTable table;
    table.Open();
    // Each section is tag 6, a length byte and the name, then list begin 1 and list end 0.
    EXPECT_EQ(table.SaveToStream(),
        "\x06\x0eTDataFieldList\x01\x00\x06\x0cTDataRowList\x01\x00\x06\x0dTDataBlobList\x01\x00"s);
    // The reader ignores the names.
    TMemTable reread;
    // Other names, including an empty one in long-string form (tag 0C, four-byte zero length),
    // still load.
    reread.LoadFromStream("\x06\x01x\x01\x00\x0c\x00\x00\x00\x00\x01\x00\x06\x00\x01\x00"s);
    EXPECT_TRUE(reread.Active());
}

// FlagWords is Count/32 + 2, so 31 fields need 2 words, 32 need 3 and 64 need 4.
TEST(DataSetStream, PresenceBitmapFollowsTheValueAreaByOneByte)
{
    // 31 fields: two flag words; 32: three, field 32 is bit 31 of the first
    // word; 33: field 33 is bit 0 of the second word.
    const struct {
        int Count;
        std::int32_t FlagWords;
    } layouts[] = { { 1, 2 }, { 31, 2 }, { 32, 3 }, { 33, 3 }, { 64, 4 } };
    for (const auto& layout : layouts) {
        std::vector<TDataRow> rows;
        for (int n = 1; n <= layout.Count; ++n)
            rows.push_back({ n, RecordWithOnlyField(layout.Count, n) });
        TMemTable table;
        table.LoadFromStream(RawStream(IntegerFields(layout.Count), rows));
        EXPECT_EQ(table.Content().DataLength(), 4 * layout.Count);
        EXPECT_EQ(table.Content().FlagWords(), layout.FlagWords);
        EXPECT_EQ(table.Content().RecordLength(), 4 * layout.Count + 4 * layout.FlagWords);
        // Only the diagonal holds values; every other cell must read null.
        for (int row = 0; row < layout.Count; ++row)
            for (int field = 0; field < layout.Count; ++field) {
                const TFieldValue expected
                    = row == field ? TFieldValue { std::int64_t { row + 1 } } : TFieldValue {};
                ASSERT_EQ(table.RowValue(row, field), expected)
                    << layout.Count << " fields, row " << row << ", field " << field;
            }

        // The writer sets the same bits.
        TMemTable written;
        for (const TDataField& field : IntegerFields(layout.Count))
            written.DefineField(field.Name, field.DataType);
        written.Open();
        for (int n = 1; n <= layout.Count; ++n) {
            written.Append();
            written.SetValue(n - 1, std::int64_t { n });
            written.Post();
            // Records written by the table match the hand-built ones byte for byte, spare byte and
            // bitmap included.
            EXPECT_EQ(
                written.Content().Rows.back().Record, rows[static_cast<std::size_t>(n - 1)].Record)
                << n;
        }
    }
}

// Field 1's slot holds junk but its bit is clear, so it reads null with empty display text; names
// match regardless of case ("f1", "F2").
TEST(DataSetStream, ClearBitReadsNullWhateverTheSlotHolds)
{
    std::string record = RecordWithOnlyField(2, 2);
    PutInt32(record, 0, 0xDEADBEEF);
    TMemTable table;
    table.LoadFromStream(RawStream(IntegerFields(2), { { 1, record } }));
    EXPECT_TRUE(table.IsNull(0));
    EXPECT_EQ(table.DisplayText("f1"), "");
    EXPECT_EQ(table.Value("F2"), TFieldValue { std::int64_t { 2 } });
}

TEST(DataSetStream, StringsStopAtTheirNulOrTheirSlot)
{
    const std::vector<TDataField> fields
        = { { 1, 4, 0, FieldType::String, "Code" }, { 2, 4, 4, FieldType::FixedChar, "Next" } };
    // Both bits set: byte 8 is the spare byte, the bitmap word starts at 9.
    const std::string full = "ABCDEFGH\0\x03\0\0\0\0\0\0"s;
    const std::string shorter = "AB\0ZEF\0H\0\x03\0\0\0\0\0\0"s;
    TMemTable table;
    table.LoadFromStream(RawStream(fields, { { 1, full }, { 2, shorter } }));
    EXPECT_EQ(table.RowValue(0, 0), TFieldValue { "ABCD"s });
    EXPECT_EQ(table.RowValue(0, 1), TFieldValue { "EFGH"s });
    EXPECT_EQ(table.RowValue(1, 0), TFieldValue { "AB"s });
    EXPECT_EQ(table.RowValue(1, 1), TFieldValue { "EF"s });
}

TEST(DataSetStream, RecordsOf255And256BytesUseShortAndLongStrings)
{
    // Two flag words add 8 bytes, so a 247-byte string gives a 255-byte record. That fits a short
    // string (tag 6, one length byte), while 256 needs tag 0C with a four-byte length.
    for (const int recordLength : { 255, 256 }) {
        TMemTable table;
        table.DefineField("Description", FieldType::String, recordLength - 8);
        table.Open();
        table.Append();
        table.SetValue(0, std::string(static_cast<std::size_t>(recordLength - 8), 'x'));
        table.Post();
        ASSERT_EQ(table.Content().RecordLength(), recordLength);
        const std::string saved = table.SaveToStream();
        const std::string& record = table.Content().Rows[0].Record;
        const std::string prefix = recordLength == 255 ? "\x06\xff"s : "\x0c\x00\x01\x00\x00"s;
        EXPECT_NE(saved.find(prefix + record), std::string::npos) << recordLength;

        TMemTable reread;
        reread.LoadFromStream(saved);
        EXPECT_EQ(reread.Value(0),
            TFieldValue { std::string(static_cast<std::size_t>(recordLength - 8), 'x') });
    }
}

// Stored numbers, sizes and offsets are ignored. Fields are renumbered by position and sized by
// type (Integer 4, Guid 38, SmallInt 2), giving offsets 0, 4 and 42 and a 44-byte value area.
TEST(DataSetStream, ComputedLayoutWinsOverStoredSizesAndOffsets)
{
    const std::vector<TDataField> stored = { { 7, 99, 1000, FieldType::Integer, "Aantal" },
        { 9, 2, -5, FieldType::Guid, "Id" }, { 1, 3, 3, FieldType::SmallInt, "Vak" } };
    std::string record(4 + 38 + 2 + 8, '\0');
    PutInt32(record, 0, 42);
    std::memcpy(record.data() + 4, "{12345678-ABCD-EF01-2345-6789ABCDEF01}", 38);
    record[42] = 5;
    // 0x07 marks all three fields present.
    record[45] = 0x07; // the bitmap starts at 44 + 1
    TMemTable table;
    table.LoadFromStream(RawStream(stored, { { 1, record } }));
    const auto& fields = table.Fields();
    EXPECT_EQ(fields[0].FieldNo, 1);
    EXPECT_EQ(fields[0].Size, 4);
    EXPECT_EQ(fields[0].Offset, 0);
    EXPECT_EQ(fields[1].Size, 38);
    EXPECT_EQ(fields[1].Offset, 4);
    EXPECT_EQ(fields[2].FieldNo, 3);
    EXPECT_EQ(fields[2].Offset, 42);
    EXPECT_EQ(table.Value(0), TFieldValue { std::int64_t { 42 } });
    EXPECT_EQ(table.Value(1), TFieldValue { "{12345678-ABCD-EF01-2345-6789ABCDEF01}"s });
    EXPECT_EQ(table.Value(2), TFieldValue { std::int64_t { 5 } });
}

// Eight value bytes put the bitmap at byte 9, where 0x03 marks both fields present.
TEST(DataSetStream, BlobsAreFoundByIdAndFieldNumber)
{
    const std::vector<TDataField> fields
        = { { 1, 4, 0, FieldType::Memo, "Memo" }, { 2, 4, 4, FieldType::Blob, "Blob" } };
    auto record = [](std::uint32_t Memo, std::uint32_t Blob) {
        std::string r(16, '\0');
        PutInt32(r, 0, Memo);
        PutInt32(r, 4, Blob);
        r[9] = 0x03;
        return r;
    };
    const std::vector<TDataBlob> blobs = { { 5, 1, "memo five" }, { 5, 2, "blob five" },
        { 0, 1, "id zero" }, { 40, 7, "orphan" } };
    TMemTable table;
    table.LoadFromStream(RawStream(fields,
        { { 1, record(5, 5) }, { 2, record(0, 6) }, { 3, record(0xFFFFFFFF, 40) } }, blobs));
    // A blob matches only on both id and field number; id 0, an absent id, 0xFFFFFFFF read as
    // negative, and an entry for another field all read as an empty string.
    EXPECT_EQ(table.RowValue(0, 0), TFieldValue { "memo five"s });
    EXPECT_EQ(table.RowValue(0, 1), TFieldValue { "blob five"s });
    EXPECT_EQ(table.RowValue(1, 0), TFieldValue { ""s }); // id 0
    EXPECT_EQ(table.RowValue(1, 1), TFieldValue { ""s }); // no entry
    EXPECT_EQ(table.RowValue(2, 0), TFieldValue { ""s }); // negative id
    EXPECT_EQ(table.RowValue(2, 1), TFieldValue { ""s }); // entry of another field

    // A blob added later gets an id above every id read.
    table.Append();
    table.SetValue("Blob", "new"s);
    table.Post();
    // The largest id read is 40 (the orphan), so the new blob gets 41.
    EXPECT_EQ(table.Content().Blobs.back().BlobId, 41);
    EXPECT_EQ(table.RowValue(3, 1), TFieldValue { "new"s });
}

// Text that decodes to no bytes replaces the earlier definition with an open table that has no
// fields.
TEST(DataSetStream, TextWithoutDataGivesAnOpenEmptyTable)
{
    for (const char* text : { "", " \r\n\t", "====" }) {
        TMemTable table;
        table.DefineField("Old", FieldType::Integer);
        table.Open();
        table.LoadFromBase64(text);
        EXPECT_TRUE(table.Active());
        EXPECT_EQ(table.FieldCount(), 0);
        EXPECT_EQ(table.RecordCount(), 0);
        EXPECT_TRUE(table.Eof());
    }
}

TEST(DataSetStream, Base64WithLineBreaksAndPaddingLoadsTheSameTable)
{
    const std::string saved = SampleStream();
    std::string text = EncodeBase64(saved);
    // A stride of 78 puts a CRLF after every 76 characters, counting the pairs already inserted;
    // these, the leading space and the trailing "\n==" are all skipped by the decoder.
    for (std::size_t at = 76; at < text.size(); at += 78)
        text.insert(at, "\r\n");
    text = " " + text + "\n==";
    TMemTable table;
    table.LoadFromBase64(text);
    EXPECT_EQ(table.SaveToStream(), saved);
}

TEST(DataSetStream, EveryTruncationFailsWithStreamReadErrorAndLeavesNothing)
{
    const std::string saved = SampleStream();
    // Every proper prefix, the empty one included, must fail; loading the full stream first shows
    // the failure also clears what was there.
    for (std::size_t length = 0; length < saved.size(); ++length) {
        TMemTable table;
        table.LoadFromStream(saved);
        ASSERT_EQ(LoadError(table, saved.substr(0, length)), "Stream read error") << length;
        ExpectClosedAndEmpty(table);
    }
}

TEST(DataSetStream, MalformedStreamsFailWithThePartsErrors)
{
    const std::string good
        = RawStream(IntegerFields(1), { { 1, RecordWithOnlyField(1, 1) } }, { { 1, 1, "b" } });
    ASSERT_EQ(LoadError(*std::make_unique<TMemTable>(), good), "loaded");
    auto replaced = [&good](std::size_t At, const std::string& Bytes) {
        std::string s = good;
        return s.replace(At, Bytes.size(), Bytes);
    };
    // good: [0] name tag 6, [16] list begin, [17] FieldNo tag 2 ...
    const std::size_t fieldNoTag = 17;
    const std::size_t rowsName = good.find("\x06\x0cTDataRowList");
    // The rows name takes 14 bytes, list begin 1 and the RowKey 2, landing on the record's string
    // tag. Field integers take 2 bytes each, so fieldNoTag + 8 is the field name's tag.
    const std::size_t recordTag = rowsName + 14 + 1 + 2;
    // A record for one integer field is 4 + 8 = 12 bytes, so 11 and 13 fail. A 0x7fffffff - 7
    // string slot plus 8 flag bytes makes 2147483648, one past the 32-bit signed limit.
    const struct {
        const char* What;
        std::string Stream;
        const char* Error;
    } cases[] = {
        { "name is an integer", replaced(0, "\x02"s), "Invalid property value" },
        { "no list begin", replaced(16, "\x02"s), "Invalid property value" },
        { "integer tag 5", replaced(fieldNoTag, "\x05"s), "Invalid property value" },
        { "integer given as string", replaced(fieldNoTag, "\x06"s), "Invalid property value" },
        { "name given as integer", replaced(fieldNoTag + 8, "\x02"s), "Invalid property value" },
        { "record given as integer", replaced(recordTag, "\x04"s), "Invalid property value" },
        { "record one byte short", RawStream(IntegerFields(1), { { 1, std::string(11, '\0') } }),
            "Stream read error" },
        { "record one byte long", RawStream(IntegerFields(1), { { 1, std::string(13, '\0') } }),
            "Stream read error" },
        { "empty record", RawStream(IntegerFields(1), { { 1, "" } }), "Stream read error" },
        { "long string claims 2 GiB", replaced(recordTag, "\x0c\xff\xff\xff\x7f"s),
            "Stream read error" },
        { "long string claims 4 GiB", replaced(recordTag, "\x0c\xff\xff\xff\xff"s),
            "Stream read error" },
        { "short string runs past the end", good.substr(0, good.size() - 3) + "\x06\x09" + "abc",
            "Stream read error" },
        { "negative string size", RawStream({ { 1, -1, 0, FieldType::String, "S" } }, {}),
            "Invalid property value" },
        { "record beyond 32 bits",
            RawStream({ { 1, 0x7fffffff, 0, FieldType::String, "A" },
                          { 2, 0x7fffffff, 0, FieldType::Bytes, "B" } },
                {}),
            "Invalid property value" },
        { "record just beyond 32 bits",
            RawStream({ { 1, 0x7fffffff - 7, 0, FieldType::String, "A" } }, {}),
            "Invalid property value" },
    };
    // Each case loads good first, so a failure must also discard it.
    for (const auto& c : cases) {
        TMemTable table;
        table.LoadFromStream(good);
        EXPECT_EQ(LoadError(table, c.Stream), c.Error) << c.What;
        ExpectClosedAndEmpty(table);
    }
}

// Slots are checked when read, not on load, and the error names the field. Time must be below
// 86400000 ms, and DateTime must be finite and at most 3652059 days plus 86399999 ms, with -1 day
// accepted.
TEST(DataSetStream, SlotsWithoutAValidValueRaiseFieldOffsetError)
{
    // Twelve value bytes put the bitmap at byte 13, where 0x03 marks both fields present.
    auto record = [](std::uint32_t Time, double Stamp) {
        std::string r(4 + 8 + 8, '\0');
        PutInt32(r, 0, Time);
        std::memcpy(r.data() + 4, &Stamp, 8);
        r[13] = 0x03;
        return r;
    };
    const std::vector<TDataField> fields
        = { { 1, 4, 0, FieldType::Time, "Tijd" }, { 2, 8, 4, FieldType::DateTime, "Stempel" } };
    const double day = MillisecondsPerDay;
    const struct {
        std::uint32_t Time;
        double Stamp;
        const char* Error;
    } cases[] = {
        { 86399999, 3652059.0 * day + 86399999, nullptr },
        { 0, -day, nullptr },
        { 86400000, 0, "Field Offset Error Tijd" },
        { 0xFFFFFFFF, 0, "Field Offset Error Tijd" },
        { 0, std::nan(""), "Field Offset Error Stempel" },
        { 0, std::numeric_limits<double>::infinity(), "Field Offset Error Stempel" },
        { 0, 1e300, "Field Offset Error Stempel" },
        { 0, -1e300, "Field Offset Error Stempel" },
    };
    for (const auto& c : cases) {
        TMemTable table;
        table.LoadFromStream(RawStream(fields, { { 1, record(c.Time, c.Stamp) } }));
        std::string error;
        try {
            table.DisplayText(0);
            table.DisplayText(1);
        } catch (const EDatabaseError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.Error ? c.Error : "") << c.Time << ' ' << c.Stamp;
    }
}
