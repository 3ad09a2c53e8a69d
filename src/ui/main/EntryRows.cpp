/*
 * Translates between view indexes and catalogue entries by walking the chain of proxy models, down
 * to LinkListModel or back up from it. Failure comes back as -1 or an invalid index, which callers
 * must check before use.
 */
#include "ui/main/EntryRows.h"

#include "catalogue/LinkListModel.h"

#include <QAbstractProxyModel>
#include <QItemSelectionModel>

#include <vector>

namespace EntryRows {

int entryOf(const QModelIndex& index)
{
    QModelIndex at = index;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(at.model()))
        at = proxy->mapToSource(at);
    // An index of some other model is refused as well, since its row would not be an entry number.
    if (!at.isValid() || !qobject_cast<const LinkListModel*>(at.model()))
        return -1;
    return at.row();
}

int selectedEntry(const QItemSelectionModel& selection)
{
    const QModelIndexList selected = selection.selectedIndexes();
    return selected.isEmpty() ? -1 : entryOf(selected.first());
}

QModelIndex indexOf(const QAbstractItemModel& viewModel, int entry)
{
    std::vector<const QAbstractProxyModel*> proxies;
    const QAbstractItemModel* model = &viewModel;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
        proxies.push_back(proxy);
        model = proxy->sourceModel();
    }
    const auto* links = qobject_cast<const LinkListModel*>(model);
    if (!links || entry < 0 || entry >= links->entryCount())
        return QModelIndex();
    QModelIndex at = links->index(entry);
    // The proxies were collected from the view downwards, so mapping up runs in reverse; it stops
    // once one of them filters the entry out.
    for (auto proxy = proxies.rbegin(); proxy != proxies.rend() && at.isValid(); ++proxy)
        at = (*proxy)->mapFromSource(at);
    return at;
}

} // namespace EntryRows
