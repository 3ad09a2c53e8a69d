#pragma once

#include "catalogue/Catalogue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// The catalogue file: line 1 the title, even lines links, odd lines from 3 on descriptions,
// each line one value in Windows-1251, ended by CR LF. Pure functions, no file access.
namespace CatalogueFormat {

// Any bytes are a catalogue: a line ends at CR LF, a lone CR or a lone LF, and text after the
// last line end is one more line.
Catalogue read(QByteArrayView bytes);

// Cuts bytes fed piece by piece into lines, so no copy of the whole file is ever held. Pieces
// may cut a line, or a CR LF, anywhere. Each line goes to the callback without its line end,
// still in the code page, and is only valid during the call.
class LineSplitter
{
public:
    using Line = std::function<void(QByteArrayView line)>;

    explicit LineSplitter(Line line);
    void feed(QByteArrayView piece);
    // Hands over the unfinished last line, if any, and starts afresh.
    void finish();

private:
    Line m_line;
    // The start of a line that the last piece cut.
    QByteArray m_partial;
    // The last piece ended in CR: an LF opening the next one belongs to it.
    bool m_afterCR = false;
};

// The reading of read(), fed piece by piece as a file is read.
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
    LineSplitter m_lines;
};

// The lines of a catalogue file in their order: the title, then for every entry with a
// non-empty link the link and its description. Values come already in the code page and
// without line breaks; each goes to the sink followed by CR LF.
class Writer
{
public:
    using Sink = std::function<void(QByteArrayView bytes)>;

    explicit Writer(Sink sink);
    void title(QByteArrayView title);
    void entry(QByteArrayView link, QByteArrayView description);

private:
    void line(QByteArrayView value);

    Sink m_sink;
};

// Title, then for every entry with a non-empty link the link and its description (an empty
// line where the description row is missing). A value's line breaks become one blank each,
// so every value stays on its own line.
QByteArray write(const QString& title, const QStringList& links, const QStringList& descriptions);

// A new link for some entries, the rest of the file as it is: each entry (0 for the first)
// whose link line still reads from gets to instead, and every other byte, the line ends
// included, stays. The entries changed are listed in changed.
struct LinkChange
{
    QByteArray from;
    QByteArray to;
};
QByteArray withLinks(QByteArrayView bytes, const std::map<qsizetype, LinkChange>& changes,
                     std::vector<qsizetype>& changed);

// text in the code page, one byte a character; a character it lacks becomes "?".
QByteArray encode(QStringView text);

// The same, appended to out.
void appendEncoded(QByteArray& out, QStringView text);

// Bytes of the code page as text; every byte has its character.
QString decode(QByteArrayView bytes);

// The first character of text that the catalogue's code page cannot store, if any.
std::optional<char32_t> firstUnstorable(QStringView text);

// text with every character the code page lacks given its nearest form there: accents dropped
// ("é" is "e"), letters written out ("ß" is "ss", "æ" is "ae"), typographic quotes, dashes and
// spaces made the code page's own, compatibility forms taken apart ("ﬁ" is "fi", a full-width
// "Ａ" is "A"), invisible format characters left out, anything else "?" (one for a character
// outside the Basic Multilingual Plane too). Text that is storable already comes back as it is.
QString nearestForm(QStringView text);

// text with each CR LF, CR or LF replaced by one blank.
QString toOneLine(const QString& text);

} // namespace CatalogueFormat
