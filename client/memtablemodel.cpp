/*
 * Adapts a TMemTable to Qt's table model so item views can show its rows. The model is the table's
 * observer for its whole lifetime. Each pair of before and after change notices from the table
 * becomes Qt's matching begin and end signals. Columns either map one-to-one onto fields or, after
 * SetColumns, onto named fields looked up on every request.
 */
#include "memtablemodel.h"

#include "dataerrors.h"
#include "memtable.h"

TMemTableModel::TMemTableModel(TMemTable& Table, QObject* Parent)
    : QAbstractTableModel(Parent)
    , m_table(Table)
{
    // The model registers here and unregisters in the destructor, so the table never notifies a
    // destroyed model.
    m_table.AddObserver(this);
}

TMemTableModel::~TMemTableModel()
{
    m_table.RemoveObserver(this);
}

void TMemTableModel::SetColumns(const QStringList& FieldNames, const QStringList& Titles)
{
    // Changing columns alters every index, so views are told to drop all they hold.
    beginResetModel();
    m_columns = FieldNames;
    m_titles = Titles;
    endResetModel();
}

int TMemTableModel::rowCount(const QModelIndex& Parent) const
{
    // A child index and an inactive table both give zero rows, so RecordCount is only asked of an
    // active table.
    return Parent.isValid() || !m_table.Active() ? 0 : m_table.RecordCount();
}

int TMemTableModel::columnCount(const QModelIndex& Parent) const
{
    if (Parent.isValid())
        return 0;
    return m_columns.isEmpty() ? m_table.FieldCount() : static_cast<int>(m_columns.size());
}

int TMemTableModel::FieldOfColumn(int Column) const
{
    if (m_columns.isEmpty())
        return Column;
    // The name is looked up on every call. data treats a negative result as a name the table lacks
    // and shows an empty cell.
    return m_table.FindField(m_columns.at(Column).toLatin1().toStdString());
}

QVariant TMemTableModel::data(const QModelIndex& Index, int Role) const
{
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid))
        return {};
    const int field = FieldOfColumn(Index.column());
    if (field < 0)
        return {};
    if (Role == Qt::TextAlignmentRole) {
        const Qt::Alignment side
            = IsNumericType(m_table.Fields()[static_cast<std::size_t>(field)].DataType)
            ? Qt::AlignRight
            : Qt::AlignLeft;
        return QVariant::fromValue(side | Qt::AlignVCenter);
    }
    if (Role != Qt::DisplayRole)
        return {};
    try {
        return m_table.RowDisplayText(Index.row(), field);
    } catch (const EDatabaseError&) {
        return {}; // a slot without a valid value shows nothing
    }
}

QVariant TMemTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0
        || Section >= columnCount())
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    // The header is the explicit title if there is one, else the chosen column name, else the
    // field's own name.
    if (Section < m_titles.size())
        return m_titles.at(Section);
    if (!m_columns.isEmpty())
        return m_columns.at(Section);
    return QString::fromLatin1(m_table.Fields()[static_cast<std::size_t>(Section)].Name);
}

void TMemTableModel::TableAboutToChange(const TTableChange& Change)
{
    switch (Change.Kind) {
    case TTableChange::TKind::Reset:
        beginResetModel();
        break;
    case TTableChange::TKind::RowInserted:
        // Each begin here is closed by the matching end in TableChanged. A RowChanged needs no
        // announcement beforehand.
        beginInsertRows({}, Change.Row, Change.Row);
        break;
    case TTableChange::TKind::RowRemoved:
        beginRemoveRows({}, Change.Row, Change.Row);
        break;
    case TTableChange::TKind::RowChanged:
        break;
    }
}

void TMemTableModel::TableChanged(const TTableChange& Change)
{
    switch (Change.Kind) {
    case TTableChange::TKind::Reset:
        endResetModel();
        break;
    case TTableChange::TKind::RowInserted:
        endInsertRows();
        break;
    case TTableChange::TKind::RowRemoved:
        endRemoveRows();
        break;
    case TTableChange::TKind::RowChanged:
        // Repaints the whole row, from column 0 to the last shown column.
        emit dataChanged(index(Change.Row, 0), index(Change.Row, columnCount() - 1));
        break;
    }
}
