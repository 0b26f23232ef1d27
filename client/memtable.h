#pragma once

// An in-memory table: named, typed fields (found by name without regard to
// case), rows of fixed-layout records, blob entries, and a cursor.
//
// Rows are read in any state but only while the table is open. Changes go
// through an edit buffer: Insert, Append or Edit, then SetValue, then Post
// or Cancel. Closing keeps the rows; Empty and field changes drop them.

#include "fieldvalue.h"
#include "tablecontent.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class TMemTableObserver;
struct TTableChange;

enum class TDataSetState {
    Inactive,
    Browse,
    Edit,
    Insert,
};

class TMemTable {
public:
    TMemTable() = default;
    TMemTable(const TMemTable&) = delete;
    TMemTable& operator=(const TMemTable&) = delete;

    // Field definitions, on a closed table only; both drop the rows.
    void DefineField(const std::string& Name, std::int32_t DataType, std::int32_t Size = 0);
    void ClearFields();
    const std::vector<TDataField>& Fields() const { return m_content.Fields(); }
    int FieldCount() const { return static_cast<int>(Fields().size()); }
    // 0-based index of the first field named Name in any case; -1 for none.
    int FindField(std::string_view Name) const;

    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState State() const { return m_state; }

    // Replaces fields, rows and blobs with the stream's, then opens on the
    // first row. On failure the table is left closed and empty, without
    // fields, and the EReadError goes on.
    void LoadFromStream(std::string_view Bytes);
    // Decodes base64 and loads it; a text without data gives an open table
    // with no fields and no rows.
    void LoadFromBase64(std::string_view Text);
    std::string SaveToStream() const;
    const TTableContent& Content() const { return m_content; }

    int RecordCount() const { return static_cast<int>(m_content.Rows.size()); }
    // Current row, -1 when there is none (or the new row's place while inserting).
    int RecNo() const { return m_current; }
    // Moving the cursor, Insert, Append and Edit post a pending edit first.
    void First();
    void Next();
    // Set when Next found no further row, or the table has none.
    bool Eof() const { return m_eof; }
    void MoveTo(int Row);

    // Field of the current row (of the edit buffer while editing). Field
    // by 0-based index or by name; a name that matches no field throws.
    TFieldValue Value(int Field) const;
    TFieldValue Value(std::string_view Name) const;
    QString DisplayText(int Field) const;
    QString DisplayText(std::string_view Name) const;
    bool IsNull(int Field) const;
    bool IsNull(std::string_view Name) const;

    // Field of any row, without moving the cursor.
    TFieldValue RowValue(int Row, int Field) const;
    QString RowDisplayText(int Row, int Field) const;

    // Drops every row and blob entry; stays open.
    void Empty();
    // An all-null new row before the current row, or after the last.
    void Insert();
    void Append();
    void Edit();
    void SetValue(int Field, const TFieldValue& Value);
    void SetValue(std::string_view Name, const TFieldValue& Value);
    void Post();
    void Cancel();
    // Removes the current row; the next one becomes current.
    void Delete();

    void AddObserver(TMemTableObserver* Observer);
    void RemoveObserver(TMemTableObserver* Observer);

private:
    class TChangeScope;

    void CheckActive() const;
    void CheckInactive() const;
    // Posts a pending edit.
    void CheckBrowseMode();
    void CheckRow(int Row) const;
    void CheckEditing() const;
    int FieldIndex(std::string_view Name) const;
    const std::string& CurrentRecord() const;
    void BeginEdit(TDataSetState State, int Row, std::string Record);
    void EndEdit();
    void Reset(TTableContent Content);
    void Notify(bool Before, const TTableChange& Change);

    TTableContent m_content;
    TDataSetState m_state = TDataSetState::Inactive;
    int m_current = -1;
    bool m_eof = true;
    std::string m_editRecord;
    std::int32_t m_editFirstBlobId = 0;
    std::vector<TMemTableObserver*> m_observers;
};
