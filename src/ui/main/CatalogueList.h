#pragma once

#include <QStringList>

class QListWidget;

// The catalogue list "Каталоги" brought up to date with the files of its folder.
namespace CatalogueList {

// Makes the list show names (in their order) by taking out the names that went and putting
// in the ones that came, each in its place: the rows that stay keep their selection and the
// list its scroll position. Nothing is opened by it (the list's signals are held meanwhile);
// a selected name that went leaves no row selected.
void show(QListWidget& list, const QStringList& names);

} // namespace CatalogueList
