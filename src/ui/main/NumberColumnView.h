#pragma once

#include <QListView>

// The number column's view. Its rows are all of one size and never move when a mark is
// appended, so a changed row is only painted again: QListView would lay out every row anew
// for each mark, a millisecond a mark in a catalogue of a thousand entries.
class NumberColumnView final : public QListView
{
    Q_OBJECT

public:
    explicit NumberColumnView(QWidget* parent);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};
