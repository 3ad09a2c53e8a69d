#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A catalogue as a bookmark file that browsers import: one folder named after the title, a
// link a catalogue entry, its description as the link's name and as its <DD>. UTF-8,
// everything escaped.
namespace BookmarkWriter {

// Entries with an empty link are left out, as the catalogue's own writer leaves them out; an
// empty or missing description is written as "...".
QByteArray write(const QString& title, const QStringList& links, const QStringList& descriptions);

} // namespace BookmarkWriter
