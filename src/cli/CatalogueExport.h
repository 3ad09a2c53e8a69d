#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "cli/NameTable.h"

// A catalogue written out for other programs, in UTF-8 with LF line ends. Entries with an
// empty link are left out, as the catalogue's own writer leaves them out.
namespace CatalogueExport {

enum class Format { Html, Markdown, Text };

// By the names --format takes; the first is the default.
const NameTable<Format>& formats();

// Html: a bookmark file that browsers import. Markdown: a heading, then a list of links named
// by their descriptions, every character that markdown reads as markup escaped. Text: the
// title, then each entry's number and link, its description (if any) indented below.
QByteArray write(Format format, const QString& title, const QStringList& links,
                 const QStringList& descriptions);

} // namespace CatalogueExport
