#include "ui/main/NumberColumnView.h"

#include "catalogue/LinkListModel.h"

NumberColumnView::NumberColumnView(QWidget* parent) : QListView(parent) {}

void NumberColumnView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles)
{
    // The column shows a row's number and marks only: a change of its link's tooltip or
    // accessible description alone, as a test run makes for every row, leaves it as it is.
    if (!roles.isEmpty() && !roles.contains(LinkListModel::MarksRole) &&
        !roles.contains(Qt::DisplayRole))
        return;
    // Repaints the rows, without QListView's new layout.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}
