#pragma once

#include <QString>
#include <QStringList>

// The one form in which a bookmark's place and words live in a catalogue description, written
// by the import and read back by the exports that rebuild folders: the names of the folders
// that hold it, outermost first, each followed by " › ", then its title ("..." when it has
// none), then, when it has one, " ¶ " and its own description:
//
//     Работа › Qt › Qt docs ¶ Справка по Qt
//
// A folder name or title keeps no "›" or "¶" of its own (they become ">" and "|"), so the form
// always reads back as it was written; the description after " ¶ " is free text.
namespace EntryDescription {

// A deeper path keeps its outer folders and "…" for the rest; a longer one is cut with "…".
inline constexpr int maxLevels = 8;
inline constexpr int maxPathLength = 256;

struct Parts
{
    QStringList folders;
    // Empty when there is none.
    QString title;
    QString text;
};

// Empty when there are no folders, title or text. Folders with no name are passed over.
QString compose(const QStringList& folders, const QString& title, const QString& text);

// Any text reads: one without " › " or " ¶ " is a title alone.
Parts parse(const QString& description);

} // namespace EntryDescription
