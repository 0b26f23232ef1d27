/*
 * Exercises TMemTable, an in-memory dataset with a cursor and an edit buffer, together with the
 * free display-text functions. Each fixture test starts from an open table with three fields and
 * three rows appended and posted in order, so row order, RecNo and row keys are predictable. The
 * tests drive the sequence Append, Insert or Edit, then SetValue, then Post or Cancel, and check
 * that blob storage for memo values grows and shrinks with the rows that own it. Errors are
 * compared by message text through ErrorOf, and the last two tests check display and ISO texts for
 * every value kind.
 */
#include "samplevalues.h"

#include "dataerrors.h"
#include "displaytext.h"
#include "memtable.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace std::string_literals;

namespace {

// Lot table: Description (string 10), Aantal (integer), Memo.
class MemTableTest : public testing::Test {
protected:
    // Fields are defined before Open because DefineField throws on an open table, as
    // EmptyKeepsFieldsClearFieldsNeedsAClosedTable shows.
    void SetUp() override
    {
        // Size 10 is the string limit; SetValue cuts longer text to 10 characters instead of
        // failing.
        table.DefineField("Description", FieldType::String, 10);
        table.DefineField("Aantal", FieldType::Integer);
        table.DefineField("Memo", FieldType::Memo);
        table.Open();
        // Aantal is the description's length, so the rows hold 3, 3 and 5; several tests rely on
        // the first row's Aantal being 3.
        for (const char* description : { "one", "two", "three" })
            AppendRow(description, static_cast<std::int64_t>(std::strlen(description)));
    }

    // Each posted row stores one memo value, which is why the fixture starts with three blobs.
    void AppendRow(const std::string& Description, std::int64_t Aantal)
    {
        table.Append();
        table.SetValue("Description", Description);
        table.SetValue("Aantal", Aantal);
        table.SetValue("Memo", "memo " + Description);
        table.Post();
    }

    // Reads column 0 of posted rows through RowDisplayText, so an unposted insert or edit does not
    // appear in the list.
    std::vector<std::string> Descriptions() const
    {
        std::vector<std::string> list;
        for (int row = 0; row < table.RecordCount(); ++row)
            list.push_back(table.RowDisplayText(row, 0).toStdString());
        return list;
    }

    TMemTable table;
};

using Strings = std::vector<std::string>;

// Returns the message of an EDatabaseError thrown by Action, or an empty string when Action
// returns normally. Other exception types are not caught, so a case expecting an empty string also
// proves nothing was thrown.
std::string ErrorOf(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    return "";
}

} // namespace

// Lookup ignores case but not trailing spaces; a missing name gives -1 from FindField but throws
// from Value.
TEST_F(MemTableTest, FieldsAreFoundByNameInAnyCase)
{
    EXPECT_EQ(table.FindField("aantal"), 1);
    EXPECT_EQ(table.FindField("DESCRIPTION"), 0);
    EXPECT_EQ(table.FindField("Aantal "), -1);
    table.First();
    // The first row is "one", so its Aantal is 3.
    EXPECT_EQ(table.Value("AANTAL"), TFieldValue { std::int64_t { 3 } });
    EXPECT_EQ(ErrorOf([&] { table.Value("Buyer"); }), "Field 'Buyer' not found");
}

TEST_F(MemTableTest, CursorWalksTheRowsInOrder)
{
    Strings seen;
    for (table.First(); !table.Eof(); table.Next())
        seen.push_back(table.DisplayText("description").toStdString());
    EXPECT_EQ(seen, (Strings { "one", "two", "three" }));
    // After Next steps past the last row, Eof is true while RecNo stays on the last index, 2.
    EXPECT_EQ(table.RecNo(), 2);
}

TEST_F(MemTableTest, InsertGoesBeforeTheCurrentRowAndPostKeepsIt)
{
    table.MoveTo(1);
    table.Insert();
    EXPECT_EQ(table.State(), TDataSetState::Insert);
    EXPECT_TRUE(table.IsNull("Aantal")); // a new row is all null
    table.SetValue("Description", "new"s);
    EXPECT_EQ(table.DisplayText(0), "new"); // reads the edit buffer
    EXPECT_EQ(Descriptions(), (Strings { "one", "two", "three" }));
    // Posting places the new row at the index that was current when Insert was called, pushing
    // "two" and "three" down by one.
    table.Post();
    EXPECT_EQ(Descriptions(), (Strings { "one", "new", "two", "three" }));
    EXPECT_EQ(table.RecNo(), 1);
    // Row keys keep counting after the three fixture rows, so the new row gets key 4 although it
    // sits at index 1.
    EXPECT_EQ(table.Content().Rows[1].RowKey, 4);

    table.First();
    table.Insert();
    table.SetValue("Description", "top"s);
    // First while inserting posts the pending row, so "top" is kept and placed before "one".
    table.First(); // moving posts
    EXPECT_EQ(Descriptions(), (Strings { "top", "one", "new", "two", "three" }));
}

TEST_F(MemTableTest, CancelDropsTheNewRowAndItsBlobs)
{
    // Kept so the test can prove that Cancel leaves no blob of the dropped memo behind.
    const std::size_t blobs = table.Content().Blobs.size();
    table.MoveTo(2);
    table.Insert();
    table.SetValue("Memo", "dropped"s);
    table.Cancel();
    EXPECT_EQ(Descriptions(), (Strings { "one", "two", "three" }));
    // Cancel puts the cursor back on the row that was current before Insert.
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(table.Content().Blobs.size(), blobs);
}

TEST_F(MemTableTest, EditPostReplacesValuesAndCancelRestoresThem)
{
    table.MoveTo(0);
    table.Edit();
    table.SetValue("Memo", "changed"s);
    // An empty TFieldValue sets the field to null.
    table.SetValue("Aantal", TFieldValue {});
    table.Cancel();
    EXPECT_EQ(table.Value("Memo"), TFieldValue { "memo one"s });
    EXPECT_EQ(table.Value("Aantal"), TFieldValue { std::int64_t { 3 } });

    table.Edit();
    table.SetValue("Memo", "changed"s);
    table.SetValue("Aantal", TFieldValue {});
    table.Post();
    EXPECT_EQ(table.Value("Memo"), TFieldValue { "changed"s });
    EXPECT_TRUE(table.IsNull("Aantal"));
    // Three rows and three memos: the replaced memo's blob was released rather than kept beside
    // the new one.
    EXPECT_EQ(table.Content().Blobs.size(), 3U); // the old memo is gone
    // Row 1, field 2 (Memo) is untouched by the edit of row 0.
    EXPECT_EQ(table.RowValue(1, 2), TFieldValue { "memo two"s });
}

TEST_F(MemTableTest, DeleteRemovesTheCurrentRowAndItsBlobs)
{
    table.MoveTo(1);
    table.Delete();
    EXPECT_EQ(Descriptions(), (Strings { "one", "three" }));
    // Deleting a middle row keeps RecNo at the same index, which now holds the following row
    // "three".
    EXPECT_EQ(table.RecNo(), 1);
    table.Delete();
    // Deleting the last row moves the cursor back to the new last row, index 0.
    EXPECT_EQ(table.RecNo(), 0);
    table.Delete();
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_TRUE(table.Eof());
    EXPECT_TRUE(table.Content().Blobs.empty());
    // With no rows, reading a field gives null instead of throwing, while Delete does throw.
    EXPECT_TRUE(table.IsNull(0)); // no current row reads null
    EXPECT_EQ(
        ErrorOf([&] { table.Delete(); }), "Cannot perform this operation on an empty dataset");
}

TEST_F(MemTableTest, EmptyKeepsFieldsClearFieldsNeedsAClosedTable)
{
    // Empty removes rows only; the table stays open and keeps its three fields.
    table.Empty();
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.FieldCount(), 3);
    EXPECT_EQ(
        ErrorOf([&] { table.ClearFields(); }), "Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorOf([&] { table.DefineField("X", FieldType::Integer); }),
        "Cannot perform this operation on an open dataset");
    table.Close();
    table.ClearFields();
    EXPECT_EQ(table.FieldCount(), 0);
}

TEST_F(MemTableTest, ClosedTableKeepsItsRowsButRefusesAccess)
{
    // Close keeps the rows in memory; only access to them is refused.
    table.Close();
    EXPECT_EQ(
        ErrorOf([&] { table.Value(0); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(
        ErrorOf([&] { table.Append(); }), "Cannot perform this operation on a closed dataset");
    table.Open();
    // Reopening puts the cursor back on row 0 with all rows intact.
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(Descriptions(), (Strings { "one", "two", "three" }));
}

TEST_F(MemTableTest, SetValueChecksStateKindAndRange)
{
    // The fixture leaves the table browsing, so SetValue and Post both fail until Insert or Edit.
    EXPECT_EQ(ErrorOf([&] { table.SetValue(0, "x"s); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorOf([&] { table.Post(); }), "Dataset not in edit or insert mode");
    table.Close();
    // New fields follow the fixture's three and can only be added while the table is closed.
    table.DefineField("Small", FieldType::SmallInt);
    table.DefineField("Word", FieldType::Word);
    table.DefineField("Time", FieldType::Time);
    table.DefineField("Float", FieldType::Float);
    table.Open();
    // Append provides the edit buffer the cases write into; nothing is posted.
    table.Append();
    // SmallInt spans -32768 to 32767, so 32768 overflows; Word refuses negatives and text; integer
    // fields refuse a fractional double; a Float field accepts an integer; a Time value must stay
    // below MillisecondsPerDay, and a Date value is not accepted for a Time field.
    const struct {
        const char* Field;
        TFieldValue Value;
        const char* Error;
    } cases[] = {
        { "Small", std::int64_t { -32768 }, "" },
        { "Small", std::int64_t { 32768 }, "Value out of range for field 'Small'" },
        { "Word", std::int64_t { -1 }, "Value out of range for field 'Word'" },
        { "Word", "7"s, "Invalid value for field 'Word'" },
        { "Aantal", 1.5, "Invalid value for field 'Aantal'" },
        { "Float", std::int64_t { 3 }, "" },
        { "Description", std::int64_t { 1 }, "Invalid value for field 'Description'" },
        { "Time", TTimeValue { MillisecondsPerDay }, "Invalid value for field 'Time'" },
        { "Time", TDateValue { 1 }, "Invalid value for field 'Time'" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { table.SetValue(c.Field, c.Value); }), c.Error) << c.Field;
    // The integer 3 was converted on the way in, so it reads back as the double 3.0.
    EXPECT_EQ(table.Value("Float"), TFieldValue { 3.0 });

    // Over-long text is not an error: it is cut to the declared size 10, giving "longer tha".
    table.SetValue("Description", "longer than ten"s);
    EXPECT_EQ(table.Value("Description"), TFieldValue { "longer tha"s });
}

TEST(DisplayText, FollowsTheFieldType)
{
    // Date and time texts follow the system locale's short formats, so the expected texts are
    // built the same way instead of being fixed.
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(QDate(2024, 3, 15), QLocale::ShortFormat);
    const QString time = locale.toString(QTime(12, 34, 56, 789), QLocale::ShortFormat);
    // Null shows empty; floats keep at most 15 significant digits and switch to exponent form
    // beyond that; Bcd values count ten-thousandths, so -123456 shows -12.3456 and 10 shows 0.001;
    // a date-time is day times MillisecondsPerDay plus the milliseconds into the day; string bytes
    // are read as Latin-1, so byte e9 becomes é; byte fields show lowercase hex, two digits per
    // byte.
    const struct {
        TFieldValue Value;
        std::int32_t DataType;
        QString Text;
    } cases[] = {
        { TFieldValue {}, FieldType::Integer, "" },
        { std::int64_t { -1234 }, FieldType::SmallInt, "-1234" },
        { std::int64_t { -9223372036854775807 - 1 }, FieldType::LargeInt, "-9223372036854775808" },
        { true, FieldType::Boolean, "True" },
        { false, FieldType::Boolean, "False" },
        { 0.1, FieldType::Float, "0.1" },
        { 1.0 / 3, FieldType::Float, "0.333333333333333" },
        { 123456789012345678.0, FieldType::Currency, "1.23456789012346e+17" },
        { 12.5, FieldType::Currency, "12.5" },
        { TBcdValue { -123456 }, FieldType::Bcd, "-12.3456" },
        { TBcdValue { 10 }, FieldType::Bcd, "0.001" },
        { TDateValue { 738960 }, FieldType::Date, date },
        { TTimeValue { 45296789 }, FieldType::Time, time },
        { TDateTimeValue { 738960.0 * MillisecondsPerDay + 45296789 }, FieldType::DateTime,
            date + " " + time },
        { "Kabeljauw \xe9"s, FieldType::String, QString::fromUtf8("Kabeljauw \u00e9") },
        { "memo"s, FieldType::Memo, "memo" },
        { "\x00\xff"s, FieldType::Bytes, "00ff" },
        { "GIF"s, FieldType::Graphic, "474946" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayText(c.Value, c.DataType), c.Text) << c.Text.toStdString();
}

TEST(ExactTexts, DatesTimesAndBcd)
{
    // Each day number is paired with its ISO text, with day 1 as 0001-01-01.
    const struct {
        std::int32_t Day;
        const char* Text;
    } dates[] = { { 1, "0001-01-01" }, { 730179, "2000-02-29" }, { 738960, "2024-03-15" },
        { 3652059, "9999-12-31" } };
    for (const auto& d : dates)
        EXPECT_EQ(IsoDateText(TDateValue { d.Day }), d.Text);
    EXPECT_EQ(IsoTimeText(TTimeValue { 0 }), "00:00:00.000");
    EXPECT_EQ(IsoTimeText(TTimeValue { MillisecondsPerDay - 1 }), "23:59:59.999");
    EXPECT_EQ(IsoDateTimeText(TDateTimeValue { 738960.0 * MillisecondsPerDay + 45296789 }),
        "2024-03-15T12:34:56.789");
    // Fractions of a millisecond are rounded before the day is split off, so values 0.4 above and
    // 0.4 below the start of day 1 both give its midnight.
    EXPECT_EQ(
        IsoDateTimeText(TDateTimeValue { MillisecondsPerDay + 0.4 }), "0001-01-01T00:00:00.000");
    EXPECT_EQ(
        IsoDateTimeText(TDateTimeValue { MillisecondsPerDay - 0.4 }), "0001-01-01T00:00:00.000");
    EXPECT_EQ(BcdText(TBcdValue { 0 }), "0");
    EXPECT_EQ(BcdText(TBcdValue { -1 }), "-0.0001");
    EXPECT_EQ(BcdText(TBcdValue { 1234500 }), "123.45");
    // The int64 minimum still prints every digit, with four decimals after the point.
    EXPECT_EQ(BcdText(TBcdValue { -9223372036854775807 - 1 }), "-922337203685477.5808");
}
