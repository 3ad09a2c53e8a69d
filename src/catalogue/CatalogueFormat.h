#pragma once

#include "catalogue/Catalogue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

// The catalogue file: line 1 the title, even lines links, odd lines from 3 on descriptions,
// each line one value in Windows-1251, ended by CR LF. Pure functions, no file access.
namespace CatalogueFormat {

// Any bytes are a catalogue: a line ends at CR LF, a lone CR or a lone LF, and text after the
// last line end is one more line.
Catalogue read(QByteArrayView bytes);

// The same reading, fed piece by piece as a file is read, so no copy of the whole file is
// ever held. Pieces may cut a line, or a CR LF, anywhere.
class Reader
{
public:
    Reader();
    void feed(QByteArrayView piece);
    // The catalogue read so far, the unfinished last line included.
    Catalogue finish();

private:
    void takeLine(QByteArrayView line);

    Catalogue m_catalogue;
    qsizetype m_lineNumber = 0;
    // The start of a line that the last piece cut.
    QByteArray m_partial;
    // The last piece ended in CR: an LF opening the next one belongs to it.
    bool m_afterCR = false;
};

// Title, then for every entry with a non-empty link the link and its description (an empty
// line where the description row is missing). A value's line breaks become one blank each,
// so every value stays on its own line.
QByteArray write(const QString& title, const QStringList& links, const QStringList& descriptions);

// text in the code page, one byte a character; a character it lacks becomes "?".
QByteArray encode(QStringView text);

// The first character of text that the catalogue's code page cannot store, if any.
std::optional<char32_t> firstUnstorable(QStringView text);

// text with each CR LF, CR or LF replaced by one blank.
QString toOneLine(const QString& text);

} // namespace CatalogueFormat
