#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

class FolderTree;

// A catalogue as XBEL in UTF-8: its title, the folder tree its descriptions tell, each entry a
// <bookmark> with its title (its address when it has none) and its own description. A
// character that XML cannot hold at all (a control character) is written as U+FFFD.
namespace XbelWriter {

// The file goes to sink piece by piece, as the XML writer makes it; with shown, every value has
// its control characters shown as Messages::printable shows them, for a terminal.
void write(const QString& title, const FolderTree& tree,
           const std::function<void(QByteArrayView bytes)>& sink, bool shown = false);

} // namespace XbelWriter
