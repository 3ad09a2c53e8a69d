#pragma once

#include "Result.h"
#include "interchange/SourceError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

// What an import reads, told from the content alone, never from the file's name: a bookmark
// file as browsers export it (in the charset it declares, UTF-8 when it declares none), XBEL,
// zlmr's own markdown and text exports, a catalogue that another editor wrote in UTF-8, or a
// plain list of addresses in UTF-8, one a line. A byte order mark is allowed.
namespace ImportSource {

enum class Kind { Bookmarks, Xbel, Markdown, Text, Catalogue, AddressList };

struct Entry
{
    QString link;
    // As the source gives it; may be empty or hold line breaks (the import rules settle that).
    // A bookmark's folders, title and own description make one, in EntryDescription's form.
    QString description;
    // 1-based lines of the link and of the description in the source.
    int line = 0;
    int descriptionLine = 0;
};

// Where a source's findings go, in source order: each entry, and each line that gives none
// although it should (a list's line that is no address), with why it was left out.
struct Sink
{
    std::function<void(const Entry& entry)> entry;
    std::function<void(int line, const QString& why)> leftOut;
};

// What a source is, once it has been read.
struct Source
{
    Kind kind = Kind::AddressList;
    // The charset the text was read in ("utf-8", "windows-1251").
    QString charset;
    // The source's own title (a bookmark file's <TITLE> or <H1>, XBEL's <title>, a catalogue's
    // line 1, a list's heading); empty when it has none.
    QString title;
    int titleLine = 0;
};

// A source that is read in lines, and may be gone through more than once: a file is read
// again each time, so a list of any size never lies in memory whole.
class Lines
{
public:
    virtual ~Lines() = default;
    // Hands each line (without its line end, by the catalogue's line-end rules) and its 1-based
    // number to line, until there are no more or line returns false; why not, when the source
    // could not be read.
    virtual Result<void>
    forEach(const std::function<bool(QByteArrayView line, int number)>& line) = 0;
};

// Whether a source that starts with head is read in lines (readLines) rather than as a whole:
// it is no bookmark file, XBEL, HTML page or UTF-16 text.
bool isReadInLines(QByteArrayView head);

// Bookmarks: one entry each, in document order. Lines: a markdown or text export when every
// line is as that export writes it; a catalogue when line 1 is no address, every even line is
// one (or empty) and most of the odd lines from line 3 on are not; otherwise a list, whose
// first line is its heading when it is no address, whose blank lines are passed over, and
// whose other lines that are no address are left out, each reported. When the bytes cannot be
// imported, why, and the line it concerns: entries may have gone to the sink before that was
// found.
Result<Source, SourceError> read(QByteArrayView bytes, const Sink& sink);
// The same for a source read in lines.
Result<Source, SourceError> readLines(Lines& lines, const Sink& sink);

// Whether a line of a list reads as an address: one word with a scheme ("http://", "mailto:"),
// or a host name with a dot ("www.example.com/page"), or an e-mail address.
bool looksLikeAddress(QStringView line);

// "bookmark file", "list of addresses" ...
QString kindName(Kind kind);

} // namespace ImportSource
