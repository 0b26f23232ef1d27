#pragma once

// Told before and after every change of a table's rows or fields.

struct TTableChange {
    enum class TKind {
        Reset, // fields, rows or open state may all have changed
        RowInserted, // Row is the new row's index
        RowRemoved, // Row is the removed row's index
        RowChanged, // Row's values changed
    };
    TKind Kind = TKind::Reset;
    int Row = -1;
};

class TMemTableObserver {
public:
    virtual ~TMemTableObserver() = default;
    virtual void TableAboutToChange(const TTableChange& Change) = 0;
    virtual void TableChanged(const TTableChange& Change) = 0;
};
