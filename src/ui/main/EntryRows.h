#pragma once

class QAbstractItemModel;
class QItemSelectionModel;
class QModelIndex;

// From the rows of a view to the entries of the open catalogue. A view's row number is the
// entry's only while nothing lies between the view and the catalogue's model; a filter or a
// sort in between would make the two differ, so every command that acts on "the selected
// link" asks here and never reads a row number off the view.
namespace EntryRows {

// The entry (its row in LinkListModel) that a view's index stands for, through any proxy
// models in between; -1 for an index that stands for none.
int entryOf(const QModelIndex& index);

// The entry selected in a single-selection view; -1 when none is.
int selectedEntry(const QItemSelectionModel& selection);

// The other way: the index in a view's model (LinkListModel or a proxy over it) of an entry;
// invalid for an entry the view does not show.
QModelIndex indexOf(const QAbstractItemModel& viewModel, int entry);

} // namespace EntryRows
