#include "ui/main/CatalogueList.h"

#include "platform/FileName.h"

#include <QListWidget>
#include <QSet>
#include <QSignalBlocker>

namespace CatalogueList {

namespace {

QListWidgetItem* itemFor(const QString& name)
{
    auto* item = new QListWidgetItem(FileName::shown(name));
    item->setData(Qt::UserRole, name);
    return item;
}

bool showsExactly(const QListWidget& list, const QStringList& names)
{
    if (list.count() != names.size())
        return false;
    for (int row = 0; row < names.size(); ++row)
        if (fileName(list.item(row)) != names[row])
            return false;
    return true;
}

} // namespace

QString fileName(const QListWidgetItem* item)
{
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void show(QListWidget& list, const QStringList& names)
{
    const QSignalBlocker blocker(&list);
    const QListWidgetItem* current = list.currentItem();
    const QString currentName = current ? fileName(current) : QString();

    const QSet<QString> wanted(names.cbegin(), names.cend());
    for (int row = list.count() - 1; row >= 0; --row)
        if (!wanted.contains(fileName(list.item(row))))
            delete list.takeItem(row);
    // The rows left are in the order of names, so each row that differs is a newcomer's place.
    for (int row = 0; row < names.size(); ++row)
        if (row >= list.count() || fileName(list.item(row)) != names[row])
            list.insertItem(row, itemFor(names[row]));
    if (!showsExactly(list, names)) {
        // Ordered otherwise before: shown anew.
        list.clear();
        for (const QString& name : names)
            list.addItem(itemFor(name));
    }

    QListWidgetItem* now = list.currentItem();
    if (currentName.isNull() || !now || fileName(now) != currentName) {
        QListWidgetItem* same = nullptr;
        for (int row = 0; !currentName.isNull() && !same && row < list.count(); ++row)
            if (fileName(list.item(row)) == currentName)
                same = list.item(row);
        if (!same) {
            // No current row until the user picks one: otherwise the list makes its first row
            // current when Tab brings the focus to it, and that would open a catalogue.
            list.setCurrentIndex(QModelIndex());
            list.clearSelection();
        } else {
            list.setCurrentItem(same);
        }
    }
}

} // namespace CatalogueList
