#include "ui/main/EntryRows.h"

#include "catalogue/LinkListModel.h"

#include <QAbstractProxyModel>
#include <QItemSelectionModel>

namespace EntryRows {

int entryOf(const QModelIndex& index)
{
    QModelIndex at = index;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(at.model()))
        at = proxy->mapToSource(at);
    if (!at.isValid() || !qobject_cast<const LinkListModel*>(at.model()))
        return -1;
    return at.row();
}

int selectedEntry(const QItemSelectionModel& selection)
{
    const QModelIndexList selected = selection.selectedIndexes();
    return selected.isEmpty() ? -1 : entryOf(selected.first());
}

} // namespace EntryRows
