#include "ui/main/NumberColumnView.h"

NumberColumnView::NumberColumnView(QWidget* parent) : QListView(parent) {}

void NumberColumnView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles)
{
    // Repaints the rows, without QListView's new layout.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}
