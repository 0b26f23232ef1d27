/*
 * Implements the in-memory table as a TTableContent plus a cursor, a dataset state and an edit
 * buffer. Insert, Append and Edit fill m_editRecord, and SetValue writes into it. Post moves the
 * buffer into the rows; Cancel drops it along with the blob entries added since editing began.
 * Each change to fields or rows runs inside a TChangeScope so the observers hear before and after
 * it. Cursor moves post a pending edit first.
 */
#include "memtable.h"

#include "base64.h"
#include "dataerrors.h"
#include "datasetstream.h"
#include "displaytext.h"
#include "memtableobserver.h"

#include <algorithm>
#include <limits>

// Tells the observers before a change and, even when it fails, after it.
class TMemTable::TChangeScope {
public:
    // The constructor sends the before call and the destructor sends the after call, so a change
    // that throws midway still produces the matching after call.
    TChangeScope(TMemTable& Table, const TTableChange& Change)
        : m_table(Table)
        , m_change(Change)
    {
        m_table.Notify(true, m_change);
    }
    ~TChangeScope() { m_table.Notify(false, m_change); }
    TChangeScope(const TChangeScope&) = delete;
    TChangeScope& operator=(const TChangeScope&) = delete;

private:
    TMemTable& m_table;
    TTableChange m_change;
};

namespace {

// Whole-table changes carry row -1.
const TTableChange ResetChange { TTableChange::TKind::Reset, -1 };

bool SameNameIgnoringCase(std::string_view A, std::string_view B)
{
    // Only ASCII A-Z are folded; all other characters must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [&](char a, char b) {
        return lower(a) == lower(b);
    });
}

std::int32_t NextRowKey(const std::vector<TDataRow>& Rows)
{
    std::int32_t highest = 0;
    for (const TDataRow& row : Rows)
        highest = std::max(highest, row.RowKey);
    // An empty table gives 1, and the result is never below 1. At the int32 maximum the same key
    // is returned instead of overflowing.
    return highest == std::numeric_limits<std::int32_t>::max() ? highest : highest + 1;
}

} // namespace

void TMemTable::Notify(bool Before, const TTableChange& Change)
{
    for (TMemTableObserver* observer : m_observers) {
        if (Before)
            observer->TableAboutToChange(Change);
        else
            observer->TableChanged(Change);
    }
}

void TMemTable::AddObserver(TMemTableObserver* Observer)
{
    m_observers.push_back(Observer);
}

void TMemTable::RemoveObserver(TMemTableObserver* Observer)
{
    std::erase(m_observers, Observer);
}

void TMemTable::CheckActive() const
{
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TMemTable::CheckInactive() const
{
    if (Active())
        throw EDatabaseError("Cannot perform this operation on an open dataset");
}

void TMemTable::CheckBrowseMode()
{
    CheckActive();
    // A pending insert or edit is posted, so the cursor only moves over stored rows.
    if (m_state != TDataSetState::Browse)
        Post();
}

void TMemTable::CheckRow(int Row) const
{
    if (Row < 0 || Row >= RecordCount())
        throw EDatabaseError("Row index out of range");
}

void TMemTable::CheckEditing() const
{
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        throw EDatabaseError("Dataset not in edit or insert mode");
}

int TMemTable::FindField(std::string_view Name) const
{
    const auto& fields = Fields();
    const auto it = std::find_if(fields.begin(), fields.end(),
        [Name](const TDataField& field) { return SameNameIgnoringCase(field.Name, Name); });
    return it == fields.end() ? -1 : static_cast<int>(it - fields.begin());
}

int TMemTable::FieldIndex(std::string_view Name) const
{
    const int field = FindField(Name);
    if (field < 0)
        throw EDatabaseError("Field '" + std::string(Name) + "' not found");
    return field;
}

void TMemTable::Reset(TTableContent Content)
{
    m_content = std::move(Content);
    m_editRecord.clear();
    // Only the cursor is reset, to the first row or to -1 for none; the state is left to the
    // caller.
    m_current = m_content.Rows.empty() ? -1 : 0;
    m_eof = m_content.Rows.empty();
}

void TMemTable::DefineField(const std::string& Name, std::int32_t DataType, std::int32_t Size)
{
    CheckInactive();
    std::vector<TDataField> fields = Fields();
    fields.push_back({ 0, Size, 0, DataType, Name });
    TTableContent content;
    // The new list is tried on a fresh content before the observers hear anything. A refused field
    // therefore throws and leaves the old fields and rows in place.
    if (!content.SetFields(std::move(fields)))
        throw EDatabaseError("Field '" + Name + "' does not fit in a record");
    TChangeScope scope(*this, ResetChange);
    Reset(std::move(content));
}

void TMemTable::ClearFields()
{
    CheckInactive();
    TChangeScope scope(*this, ResetChange);
    Reset({});
}

void TMemTable::Open()
{
    if (Active())
        return;
    TChangeScope scope(*this, ResetChange);
    m_state = TDataSetState::Browse;
    m_current = RecordCount() > 0 ? 0 : -1;
    m_eof = RecordCount() == 0;
}

void TMemTable::Close()
{
    if (!Active())
        return;
    // A pending edit is discarded, not posted, and the rows stay for the next Open.
    if (m_state != TDataSetState::Browse)
        Cancel();
    TChangeScope scope(*this, ResetChange);
    m_state = TDataSetState::Inactive;
}

void TMemTable::LoadFromStream(std::string_view Bytes)
{
    TChangeScope scope(*this, ResetChange);
    // The table counts as closed while the stream is parsed. On failure it is reset to empty and
    // left closed, and the observers' after call still runs.
    m_state = TDataSetState::Inactive;
    try {
        Reset(ReadDataSet(Bytes));
    } catch (...) {
        Reset({});
        throw;
    }
    m_state = TDataSetState::Browse;
}

void TMemTable::LoadFromBase64(std::string_view Text)
{
    const std::string bytes = DecodeBase64(Text);
    // Empty decoded data, such as a text of only '=' or a single base64 character, skips the
    // stream reader and gives an open, empty table.
    if (!bytes.empty()) {
        LoadFromStream(bytes);
        return;
    }
    TChangeScope scope(*this, ResetChange);
    Reset({});
    m_state = TDataSetState::Browse;
}

std::string TMemTable::SaveToStream() const
{
    return WriteDataSet(m_content);
}

void TMemTable::First()
{
    CheckBrowseMode();
    m_current = RecordCount() > 0 ? 0 : -1;
    m_eof = RecordCount() == 0;
}

void TMemTable::Next()
{
    CheckBrowseMode();
    // At the last row, or with no rows (m_current -1), the cursor stays put and only m_eof is set.
    if (m_current + 1 < RecordCount())
        ++m_current;
    else
        m_eof = true;
}

void TMemTable::MoveTo(int Row)
{
    CheckBrowseMode();
    CheckRow(Row);
    m_current = Row;
    m_eof = false;
}

const std::string& TMemTable::CurrentRecord() const
{
    CheckActive();
    // In Browse the row index must be valid; Value returns null for the no-row case before it
    // calls this.
    return m_state == TDataSetState::Browse
        ? m_content.Rows[static_cast<std::size_t>(m_current)].Record
        : m_editRecord;
}

TFieldValue TMemTable::Value(int Field) const
{
    CheckActive();
    if (Field < 0 || Field >= FieldCount())
        throw EDatabaseError("Field index out of range");
    // A browsing cursor with no row reads as null rather than as an error.
    if (m_state == TDataSetState::Browse && m_current < 0)
        return std::monostate {};
    return m_content.ReadValue(CurrentRecord(), Field);
}

TFieldValue TMemTable::Value(std::string_view Name) const
{
    return Value(FieldIndex(Name));
}

QString TMemTable::DisplayText(int Field) const
{
    // The qualified name calls the free function, not this member.
    return ::DisplayText(Value(Field), Fields()[static_cast<std::size_t>(Field)].DataType);
}

QString TMemTable::DisplayText(std::string_view Name) const
{
    return DisplayText(FieldIndex(Name));
}

bool TMemTable::IsNull(int Field) const
{
    return std::holds_alternative<std::monostate>(Value(Field));
}

bool TMemTable::IsNull(std::string_view Name) const
{
    return IsNull(FieldIndex(Name));
}

TFieldValue TMemTable::RowValue(int Row, int Field) const
{
    CheckActive();
    CheckRow(Row);
    if (Field < 0 || Field >= FieldCount())
        throw EDatabaseError("Field index out of range");
    // Reads the stored row, never the edit buffer, even while editing.
    return m_content.ReadValue(m_content.Rows[static_cast<std::size_t>(Row)].Record, Field);
}

QString TMemTable::RowDisplayText(int Row, int Field) const
{
    return ::DisplayText(RowValue(Row, Field), Fields()[static_cast<std::size_t>(Field)].DataType);
}

void TMemTable::Empty()
{
    CheckActive();
    if (m_state != TDataSetState::Browse)
        Cancel();
    TChangeScope scope(*this, ResetChange);
    m_content.Rows.clear();
    m_content.Blobs.clear();
    m_current = -1;
    m_eof = true;
}

void TMemTable::BeginEdit(TDataSetState State, int Row, std::string Record)
{
    m_state = State;
    m_current = Row;
    m_editRecord = std::move(Record);
    // Remembers the next blob id at the start of editing; Cancel hands it to DropBlobsFrom for the
    // blob entries added since.
    m_editFirstBlobId = m_content.NextBlobId();
}

void TMemTable::Insert()
{
    CheckBrowseMode();
    // On an empty table m_current is -1, so the new row goes at 0. Otherwise it takes the current
    // row's place and that row moves down.
    BeginEdit(TDataSetState::Insert, std::max(m_current, 0), m_content.EmptyRecord());
}

void TMemTable::Append()
{
    CheckBrowseMode();
    BeginEdit(TDataSetState::Insert, RecordCount(), m_content.EmptyRecord());
}

void TMemTable::Edit()
{
    CheckActive();
    if (m_state != TDataSetState::Browse)
        return;
    if (m_current < 0)
        throw EDatabaseError("Cannot perform this operation on an empty dataset");
    BeginEdit(
        TDataSetState::Edit, m_current, m_content.Rows[static_cast<std::size_t>(m_current)].Record);
}

void TMemTable::SetValue(int Field, const TFieldValue& Value)
{
    CheckEditing();
    if (Field < 0 || Field >= FieldCount())
        throw EDatabaseError("Field index out of range");
    // Only the edit buffer changes; the stored row and the observers are untouched until Post.
    m_content.WriteValue(m_editRecord, Field, Value);
}

void TMemTable::SetValue(std::string_view Name, const TFieldValue& Value)
{
    SetValue(FieldIndex(Name), Value);
}

void TMemTable::EndEdit()
{
    m_state = TDataSetState::Browse;
    m_editRecord.clear();
}

void TMemTable::Post()
{
    CheckEditing();
    const auto row = static_cast<std::size_t>(m_current);
    if (m_state == TDataSetState::Insert) {
        // For example, inserting at 1 into three rows stores the new record at 1 and moves the old
        // rows 1 and 2 to 2 and 3. The cursor stays on the new row.
        TChangeScope scope(*this, { TTableChange::TKind::RowInserted, m_current });
        const std::int32_t key = NextRowKey(m_content.Rows);
        m_content.Rows.insert(m_content.Rows.begin() + m_current, { key, std::move(m_editRecord) });
        m_eof = false;
        EndEdit();
        return;
    }
    TChangeScope scope(*this, { TTableChange::TKind::RowChanged, m_current });
    // This must run before the next line, which replaces the stored record that this call
    // receives.
    m_content.DropBlobsOf(m_content.Rows[row].Record, m_editRecord);
    m_content.Rows[row].Record = std::move(m_editRecord);
    EndEdit();
}

void TMemTable::Cancel()
{
    CheckEditing();
    m_content.DropBlobsFrom(m_editFirstBlobId);
    if (m_state == TDataSetState::Insert)
        m_current = std::min(m_current, RecordCount() - 1);
    EndEdit();
}

void TMemTable::Delete()
{
    CheckActive();
    // An unposted new row is simply discarded, and no stored row is removed.
    if (m_state == TDataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_state == TDataSetState::Edit)
        Cancel();
    if (m_current < 0)
        throw EDatabaseError("Cannot perform this operation on an empty dataset");
    TChangeScope scope(*this, { TTableChange::TKind::RowRemoved, m_current });
    const auto row = m_content.Rows.begin() + m_current;
    m_content.DropBlobsOf(row->Record);
    m_content.Rows.erase(row);
    // The following row slides into the cursor's index. Deleting the last of three rows (index 2)
    // leaves the cursor on 1; deleting the only row leaves -1 and Eof.
    m_current = std::min(m_current, RecordCount() - 1);
    m_eof = RecordCount() == 0;
}
