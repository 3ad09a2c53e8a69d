#include "ui/main/CatalogueList.h"

#include <QListWidget>
#include <QSet>
#include <QSignalBlocker>

namespace CatalogueList {

namespace {

bool showsExactly(const QListWidget& list, const QStringList& names)
{
    if (list.count() != names.size())
        return false;
    for (int row = 0; row < names.size(); ++row)
        if (list.item(row)->text() != names[row])
            return false;
    return true;
}

} // namespace

void show(QListWidget& list, const QStringList& names)
{
    const QSignalBlocker blocker(&list);
    const QListWidgetItem* current = list.currentItem();
    const QString currentName = current ? current->text() : QString();

    const QSet<QString> wanted(names.cbegin(), names.cend());
    for (int row = list.count() - 1; row >= 0; --row)
        if (!wanted.contains(list.item(row)->text()))
            delete list.takeItem(row);
    // The rows left are in the order of names, so each row that differs is a newcomer's place.
    for (int row = 0; row < names.size(); ++row)
        if (row >= list.count() || list.item(row)->text() != names[row])
            list.insertItem(row, names[row]);
    if (!showsExactly(list, names)) {
        // Ordered otherwise before: shown anew.
        list.clear();
        list.addItems(names);
    }

    const QListWidgetItem* now = list.currentItem();
    if (currentName.isNull() || !now || now->text() != currentName) {
        const QList<QListWidgetItem*> same =
            currentName.isNull()
                ? QList<QListWidgetItem*>()
                : list.findItems(currentName, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (same.isEmpty()) {
            // No current row until the user picks one: otherwise the list makes its first row
            // current when Tab brings the focus to it, and that would open a catalogue.
            list.setCurrentIndex(QModelIndex());
            list.clearSelection();
        } else {
            list.setCurrentItem(same.first());
        }
    }
}

} // namespace CatalogueList
