#pragma once

// Shows the posted rows of an open table to a Qt item view. Columns are
// chosen by field name (in any case); a name the table lacks gives an
// empty column. Numbers are right-aligned, everything else left-aligned.
// The table must outlive the model.

#include "memtableobserver.h"

#include <QAbstractTableModel>
#include <QStringList>

class TMemTable;

class TMemTableModel : public QAbstractTableModel, private TMemTableObserver {
    Q_OBJECT

public:
    explicit TMemTableModel(TMemTable& Table, QObject* Parent = nullptr);
    ~TMemTableModel() override;

    // Without columns every field of the table is shown, in field order, by
    // its name. Titles, where given, replace the field names as headers.
    void SetColumns(const QStringList& FieldNames, const QStringList& Titles = {});

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(
        int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
    void TableAboutToChange(const TTableChange& Change) override;
    void TableChanged(const TTableChange& Change) override;
    int FieldOfColumn(int Column) const;

    TMemTable& m_table;
    QStringList m_columns;
    QStringList m_titles;
};
