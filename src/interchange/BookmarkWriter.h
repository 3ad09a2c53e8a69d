#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

class FolderTree;

// A catalogue as a bookmark file that browsers import, in UTF-8, everything escaped: the
// folder tree its descriptions tell, each entry a link named by its title (by its address when
// it has none) with its own description as the <DD>. A catalogue without folders becomes one
// folder named after its title.
namespace BookmarkWriter {

// The file goes to sink piece by piece, a line or a few at a time; with shown, every value has
// its control characters shown as Messages::printable shows them, for a terminal.
void write(const QString& title, const FolderTree& tree,
           const std::function<void(QByteArrayView bytes)>& sink, bool shown = false);

} // namespace BookmarkWriter
