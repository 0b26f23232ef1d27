/*
 * Overrides only the text-alignment role, column by column, of the model it wraps; every other
 * role, and every column without an entry, comes from the source unchanged, and a second
 * SetAlignment for a column replaces the first.
 */
#include "ColumnAlignmentModel.h"

TColumnAlignmentModel::TColumnAlignmentModel(QObject* Parent)
    : QIdentityProxyModel(Parent)
{
}

void TColumnAlignmentModel::SetAlignment(int Column, Qt::Alignment Alignment)
{
    m_alignments.insert(Column, Alignment);
}

QVariant TColumnAlignmentModel::data(const QModelIndex& Index, int Role) const
{
    if (Role == Qt::TextAlignmentRole) {
        const auto found = m_alignments.constFind(Index.column());
        if (found != m_alignments.constEnd())
            return QVariant::fromValue(*found);
    }
    return QIdentityProxyModel::data(Index, Role);
}
