#pragma once

#include <QStringList>

class QListWidget;
class QListWidgetItem;

// The catalogue list "Каталоги" brought up to date with the files of its folder. Each row
// shows its file's name as the user reads it (see FileName::shown) and opens the file it names.
namespace CatalogueList {

// The name of the file a row opens.
QString fileName(const QListWidgetItem* item);

// Makes the list show names (in their order) by taking out the names that went and putting
// in the ones that came, each in its place: the rows that stay keep their selection and the
// list its scroll position. Nothing is opened by it (the list's signals are held meanwhile);
// a selected name that went leaves no row selected.
void show(QListWidget& list, const QStringList& names);

} // namespace CatalogueList
