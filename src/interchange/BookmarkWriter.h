#pragma once

#include <QByteArray>
#include <QString>

class FolderTree;

// A catalogue as a bookmark file that browsers import, in UTF-8, everything escaped: the
// folder tree its descriptions tell, each entry a link named by its title (by its address when
// it has none) with its own description as the <DD>. A catalogue without folders becomes one
// folder named after its title.
namespace BookmarkWriter {

QByteArray write(const QString& title, const FolderTree& tree);

} // namespace BookmarkWriter
