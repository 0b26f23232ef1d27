#pragma once

// Passes a model through unchanged but for the alignment of chosen columns.

#include <QIdentityProxyModel>
#include <QMap>

class TColumnAlignmentModel : public QIdentityProxyModel {
public:
    explicit TColumnAlignmentModel(QObject* Parent = nullptr);

    void SetAlignment(int Column, Qt::Alignment Alignment);

    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

private:
    QMap<int, Qt::Alignment> m_alignments;
};
