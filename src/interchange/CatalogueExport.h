#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// A catalogue written out for other programs, in UTF-8 with LF line ends. Entries with an
// empty link are left out, as the catalogue's own writer leaves them out; which links may go
// out at all is the export command's to settle.
namespace CatalogueExport {

enum class Format { Html, Xbel, Markdown, Text };

// Html: a bookmark file that browsers import; Xbel: the XML bookmark format. Both rebuild the
// folders that the descriptions name (EntryDescription), and import reads both back to the
// same entries. Markdown: a heading, then a list of links named
// by their descriptions, every character that markdown reads as markup escaped. Text: the
// title, then each entry's number and link, its description (if any) indented below. Import
// reads the markdown and the text back as they were written, too.
QByteArray write(Format format, const QString& title, const QStringList& links,
                 const QStringList& descriptions);

// The characters the markdown export escapes with a backslash: those markdown could read as
// markup within a line.
QStringView markdownSpecials();

} // namespace CatalogueExport
