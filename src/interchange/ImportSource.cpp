#include "interchange/ImportSource.h"

#include "interchange/BookmarkReader.h"
#include "interchange/CatalogueExport.h"
#include "interchange/EntryDescription.h"
#include "interchange/HtmlEncoding.h"
#include "interchange/XbelReader.h"
#include "platform/Charsets.h"

#include <QStringDecoder>

#include <cstring>
#include <optional>
#include <utility>

namespace ImportSource {

namespace {

// The offset of the first byte that does not belong to well-formed UTF-8 (an overlong form, a
// surrogate or a value past U+10FFFF included), or -1.
qsizetype firstInvalidUtf8(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t minimum = 0;
        char32_t value = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            minimum = 0x80;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            minimum = 0x800;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            minimum = 0x10000;
            value = lead & 0x07;
        } else {
            return i;
        }
        if (i + length > size)
            return i;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = data[i + k];
            if ((next & 0xC0) != 0x80)
                return i;
            value = (value << 6) | (next & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

// The 1-based line that holds the byte at offset: line ends as the catalogue reader takes them
// (CR LF, a lone CR, a lone LF).
int lineOfOffset(QByteArrayView bytes, qsizetype offset)
{
    int line = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        const bool crAlone = bytes[i] == '\r' && !(i + 1 < bytes.size() && bytes[i + 1] == '\n');
        if (bytes[i] == '\n' || crAlone)
            ++line;
    }
    return line;
}

// Calls line with each line of bytes and its 1-based number, by the catalogue's line-end
// rules (CR LF, a lone CR, a lone LF; text after the last line end is one more line), until it
// returns false. Nothing is copied.
template <typename Line> void forEachLine(QByteArrayView bytes, Line&& line)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    const auto next = [data, size](char c, qsizetype from) {
        const void* found = std::memchr(data + from, c, std::size_t(size - from));
        return found ? qsizetype(static_cast<const char*>(found) - data) : size;
    };
    qsizetype start = 0;
    qsizetype cr = next('\r', 0);
    qsizetype lf = next('\n', 0);
    int number = 0;
    while (start < size) {
        const qsizetype end = std::min(cr, lf);
        if (!line(bytes.sliced(start, end - start), ++number))
            return;
        if (end >= size)
            return;
        start = end + 1;
        if (end == cr && start < size && data[start] == '\n')
            ++start;
        if (cr < start)
            cr = next('\r', start);
        if (lf < start)
            lf = next('\n', start);
    }
}

class MemoryLines final : public Lines
{
public:
    explicit MemoryLines(QByteArrayView bytes) : m_bytes(bytes) {}
    Result<void> forEach(const std::function<bool(QByteArrayView line, int number)>& line) override
    {
        forEachLine(m_bytes, line);
        return {};
    }

private:
    QByteArrayView m_bytes;
};

// The passes over a source's lines: a UTF-8 byte order mark taken off line 1, and the first
// failure to read the source kept (every later pass then finds nothing).
class Passes
{
public:
    explicit Passes(Lines& lines) : m_lines(lines) {}
    template <typename Line> void run(Line&& line)
    {
        if (!m_read)
            return;
        m_read = m_lines.forEach([&line](QByteArrayView text, int number) {
            if (number == 1 && text.startsWith("\xEF\xBB\xBF"))
                text = text.sliced(3);
            return line(text, number);
        });
    }
    // Every pass read the source through.
    const Result<void>& read() const { return m_read; }

private:
    Lines& m_lines;
    Result<void> m_read;
};

QString lineText(QByteArrayView line)
{
    return QString::fromUtf8(line);
}

Unexpected<SourceError> failure(int line, const QString& error)
{
    return Unexpected{SourceError{error, line}};
}

// A line for a message: its start only, when it is long.
QString shown(const QString& line)
{
    constexpr qsizetype most = 60;
    return line.size() <= most ? line : line.left(most) + QStringLiteral("\u2026");
}

void fromDocument(const BookmarkReader::Document& document, Source& source, const Sink& sink)
{
    source.title = document.title;
    source.titleLine = document.titleLine;
    for (const BookmarkReader::Bookmark& bookmark : document.bookmarks) {
        Entry entry;
        entry.link = bookmark.address;
        entry.line = bookmark.line;
        entry.descriptionLine =
            bookmark.description.isEmpty() ? bookmark.line : bookmark.descriptionLine;
        // A browser names a page without a title by its address: no title of its own.
        const QString& title = bookmark.text == bookmark.address ? QString() : bookmark.text;
        entry.description =
            EntryDescription::compose(bookmark.folders, title, bookmark.description);
        sink.entry(entry);
    }
}

// The name and the address of a markdown export's item, "- [name](<address>)", with the
// backslashes of its escaping taken away.
std::optional<std::pair<QString, QString>> markdownItem(QStringView line)
{
    if (!line.startsWith(u"- ["))
        return std::nullopt;
    const auto unescaped = [&line](qsizetype& i, char16_t end) -> std::optional<QString> {
        QString text;
        for (; i < line.size(); ++i) {
            if (line[i] == u'\\' && i + 1 < line.size()) {
                text += line[++i];
                continue;
            }
            if (line[i] == end)
                return text;
            text += line[i];
        }
        return std::nullopt;
    };
    qsizetype i = 3;
    const std::optional<QString> name = unescaped(i, u']');
    if (!name || !line.sliced(i).startsWith(u"](<"))
        return std::nullopt;
    i += 3;
    const std::optional<QString> address = unescaped(i, u'>');
    if (!address || line.sliced(i) != u">)")
        return std::nullopt;
    return std::pair{*name, *address};
}

QString unescapeMarkdown(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// The export escapes every character that markdown could read as markup.
bool escapedThroughout(QStringView text)
{
    const QStringView special = CatalogueExport::markdownSpecials();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (special.contains(text[i]))
            return false;
    }
    return true;
}

// "# title", an empty line, then items only (and empty lines).
bool isMarkdownExport(Passes& passes)
{
    bool shaped = true;
    int lines = 0;
    passes.run([&](QByteArrayView line, int number) {
        lines = number;
        if (number == 1)
            shaped = line.startsWith("# ") && escapedThroughout(lineText(line.sliced(2)));
        else if (number == 2)
            shaped = line.isEmpty();
        else
            shaped = line.isEmpty() || markdownItem(lineText(line)).has_value();
        return shaped;
    });
    return shaped && lines >= 2;
}

// The number of a text export's entry line ("12. link"), and where its link starts.
std::optional<std::pair<int, qsizetype>> numbered(QByteArrayView line)
{
    qsizetype i = 0;
    int number = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i < 9)
        number = number * 10 + (line[i++] - '0');
    if (i == 0 || !line.sliced(i).startsWith(". ") || i + 2 >= line.size())
        return std::nullopt;
    return std::pair{number, i + 2};
}

// The title, an empty line, then "1. link", "2. link" ... each perhaps followed by one line of
// description indented by three blanks.
bool isTextExport(Passes& passes)
{
    bool shaped = true;
    int entries = 0;
    bool described = true;
    passes.run([&](QByteArrayView line, int number) {
        if (number == 2) {
            shaped = line.isEmpty();
        } else if (number > 2) {
            if (const auto item = numbered(line); item && item->first == entries + 1) {
                ++entries;
                described = false;
            } else {
                shaped = !described && line.startsWith("   ");
                described = true;
            }
        }
        return shaped;
    });
    return shaped && entries > 0;
}

Source fromMarkdown(Passes& passes, const Sink& sink)
{
    Source source;
    source.kind = Kind::Markdown;
    passes.run([&](QByteArrayView line, int number) {
        const QString text = lineText(line);
        if (number == 1) {
            source.title =
                unescapeMarkdown(QStringView(text).sliced(std::min<qsizetype>(2, text.size())));
            source.titleLine = 1;
        } else if (const auto item = markdownItem(text)) {
            // The export names an entry without a description by its link.
            Entry entry;
            entry.link = item->second;
            entry.description = item->first == item->second ? QString() : item->first;
            entry.line = entry.descriptionLine = number;
            sink.entry(entry);
        }
        return true;
    });
    return source;
}

Source fromTextExport(Passes& passes, const Sink& sink)
{
    Source source;
    source.kind = Kind::Text;
    std::optional<Entry> pending;
    passes.run([&](QByteArrayView line, int number) {
        if (number == 1) {
            source.title = lineText(line);
            source.titleLine = 1;
        } else if (number > 2) {
            if (pending && line.startsWith("   ")) {
                pending->description = lineText(line.sliced(3));
                pending->descriptionLine = number;
            } else {
                if (pending)
                    sink.entry(*pending);
                pending.reset();
                // The file was seen to be a text export; should it have changed since, what is
                // no entry line gives no entry.
                if (const auto item = numbered(line)) {
                    pending.emplace();
                    pending->link = lineText(line.sliced(item->second));
                    pending->line = pending->descriptionLine = number;
                }
            }
        }
        return true;
    });
    if (pending)
        sink.entry(*pending);
    return source;
}

bool isCatalogue(Passes& passes)
{
    bool firstIsAddress = false;
    bool linksAreAddresses = true;
    qsizetype addresses = 0;
    qsizetype words = 0;
    passes.run([&](QByteArrayView line, int number) {
        const QString text = lineText(line).trimmed();
        const bool address = looksLikeAddress(text);
        if (number == 1)
            firstIsAddress = address;
        else if (number % 2 == 0)
            linksAreAddresses = text.isEmpty() || address;
        else if (!text.isEmpty())
            ++(address ? addresses : words);
        return !firstIsAddress && linksAreAddresses;
    });
    return !firstIsAddress && linksAreAddresses && words > addresses;
}

Source fromCatalogue(Passes& passes, const Sink& sink)
{
    // Line 1 the title, then link and description lines, nothing trimmed; an entry with an
    // empty link is passed over, as the catalogue's own writer drops it.
    Source source;
    source.kind = Kind::Catalogue;
    std::optional<Entry> pending;
    passes.run([&](QByteArrayView line, int number) {
        if (number == 1) {
            source.title = lineText(line);
            source.titleLine = 1;
        } else if (number % 2 == 0) {
            if (pending)
                sink.entry(*pending);
            pending.reset();
            if (!line.isEmpty()) {
                pending.emplace();
                pending->link = lineText(line);
                pending->line = number;
                pending->descriptionLine = number + 1;
            }
        } else if (pending) {
            pending->description = lineText(line);
        }
        return true;
    });
    if (pending)
        sink.entry(*pending);
    return source;
}

Source fromList(Passes& passes, const Sink& sink)
{
    Source source;
    source.kind = Kind::AddressList;
    passes.run([&](QByteArrayView line, int number) {
        const QString address = lineText(line).trimmed();
        if (address.isEmpty())
            return true;
        if (!looksLikeAddress(address)) {
            if (number == 1) {
                source.title = address;
                source.titleLine = 1;
            } else {
                sink.leftOut(
                    number,
                    QStringLiteral("\"%1\" is not an address: left out").arg(shown(address)));
            }
            return true;
        }
        Entry entry;
        entry.link = address;
        entry.line = entry.descriptionLine = number;
        sink.entry(entry);
        return true;
    });
    return source;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isLabelCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-';
}

// label(.label)*, with at least minimum labels; the last one starts with a letter when
// letterLast.
bool isDomain(QStringView text, int minimum, bool letterLast)
{
    int labels = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype dot = text.indexOf(u'.', start);
        const QStringView label = text.sliced(start, (dot < 0 ? text.size() : dot) - start);
        if (label.isEmpty())
            return false;
        for (const QChar c : label)
            if (!isLabelCharacter(c))
                return false;
        ++labels;
        if (dot < 0)
            return labels >= minimum && (!letterLast || label.front().isLetter());
        start = dot + 1;
    }
}

// The bytes as UTF-8, with a byte order mark of UTF-16 taken as such. A text that is not
// UTF-8 gives the offset of its first bad byte.
struct Utf8
{
    QByteArray converted;
    QByteArrayView bytes;
    bool hadMark = false;
};

Utf8 asUtf8(QByteArrayView bytes)
{
    Utf8 utf8;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        utf8.bytes = bytes.sliced(3);
        utf8.hadMark = true;
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        utf8.converted = QString(decoder(bytes.sliced(2))).toUtf8();
        utf8.bytes = utf8.converted;
        utf8.hadMark = true;
    } else {
        utf8.bytes = bytes;
    }
    return utf8;
}

SourceError notUtf8(QByteArrayView bytes, qsizetype invalid, const QString& what)
{
    const QString byte =
        QString::number(uint(static_cast<unsigned char>(bytes[invalid])), 16).toUpper();
    return SourceError{QStringLiteral("not UTF-8 text (byte 0x%1); %2").arg(byte, what),
                       lineOfOffset(bytes, invalid)};
}

Result<Source, SourceError> fromBookmarkFile(QByteArrayView bytes, bool hadMark, const Sink& sink)
{
    // A byte order mark settles the charset; else the file's own <meta>, read as HTML reads
    // it; else UTF-8, as browsers write them.
    const HtmlEncoding::Declaration declaration =
        hadMark ? HtmlEncoding::Declaration() : BookmarkReader::declaredCharset(bytes);
    const QByteArray& declared = declaration.encoding;
    const QString label = QString::fromLatin1(declaration.label);
    const int line = declaration.at < 0 ? 1 : lineOfOffset(bytes, declaration.at);
    QString text;
    QString charset = QStringLiteral("utf-8");
    if (declared.isEmpty() || declared == "utf-8") {
        if (const qsizetype invalid = firstInvalidUtf8(bytes); invalid >= 0)
            return Unexpected{
                notUtf8(bytes, invalid,
                        !declared.isEmpty() ? QStringLiteral("the file declares UTF-8")
                        : label.isEmpty()   ? QStringLiteral("the file declares no charset")
                                            : QStringLiteral("the charset \"%1\" that the file "
                                                               "declares (line %2) is none of "
                                                               "HTML's")
                                                .arg(label)
                                                .arg(line))};
        text = QString::fromUtf8(bytes);
    } else if (declared == HtmlEncoding::replacement) {
        // As a browser shows such a file: nothing of it.
        return failure(line, QStringLiteral("the file declares the charset \"%1\", which HTML "
                                            "never decodes (its text could hide markup)")
                                 .arg(label));
    } else {
        Charsets::Decoder decoder(declared);
        if (!decoder.isValid())
            return failure(line, QStringLiteral("the file declares the charset \"%1\", which is "
                                                "not known here")
                                     .arg(label));
        text = decoder(bytes);
        if (decoder.hasError())
            return failure(0, QStringLiteral("not %1 text, as the file declares").arg(label));
        charset = QString::fromLatin1(declared);
    }
    Source source;
    source.kind = Kind::Bookmarks;
    source.charset = charset;
    fromDocument(BookmarkReader::read(text), source, sink);
    return source;
}

} // namespace

bool looksLikeAddress(QStringView line)
{
    if (line.isEmpty())
        return false;
    for (const QChar c : line)
        if (c.isSpace())
            return false;
    // scheme:rest
    if (isAsciiLetter(line[0])) {
        qsizetype i = 1;
        while (i < line.size() &&
               (isAsciiLetter(line[i]) || line[i].isDigit() || line[i] == u'+' || line[i] == u'.' ||
                line[i] == u'-') &&
               line[i].unicode() < 0x80)
            ++i;
        if (i < line.size() && line[i] == u':' && i + 1 < line.size())
            return true;
    }
    // someone@host.domain
    if (const qsizetype at = line.indexOf(u'@'); at > 0 && !line.first(at).contains(u'/'))
        return isDomain(line.sliced(at + 1), 2, false);
    // host.domain[:port][/path, ?query or #fragment]
    qsizetype end = 0;
    while (end < line.size() && line[end] != u':' && line[end] != u'/' && line[end] != u'?' &&
           line[end] != u'#')
        ++end;
    if (!isDomain(line.first(end), 2, true))
        return false;
    if (end < line.size() && line[end] == u':') {
        qsizetype digits = end + 1;
        while (digits < line.size() && line[digits].isDigit() && line[digits].unicode() < 0x80)
            ++digits;
        if (digits == end + 1)
            return false;
        end = digits;
    }
    return end == line.size() || line[end] == u'/' || line[end] == u'?' || line[end] == u'#';
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Bookmarks:
        return QStringLiteral("bookmark file");
    case Kind::Xbel:
        return QStringLiteral("XBEL file");
    case Kind::Markdown:
        return QStringLiteral("markdown export");
    case Kind::Text:
        return QStringLiteral("text export");
    case Kind::Catalogue:
        return QStringLiteral("UTF-8 catalogue");
    case Kind::AddressList:
        return QStringLiteral("list of addresses");
    }
    return QString();
}

Result<Source, SourceError> read(QByteArrayView bytes, const Sink& sink)
{
    const Utf8 utf8 = asUtf8(bytes);
    if (XbelReader::isXbel(utf8.bytes)) {
        // The XML reader takes the encoding from the file itself.
        Result<XbelReader::Contents, SourceError> read = XbelReader::read(bytes);
        if (!read)
            return Unexpected{std::move(read).error()};
        Source source;
        source.kind = Kind::Xbel;
        source.charset = read->encoding;
        fromDocument(read->document, source, sink);
        return source;
    }
    if (BookmarkReader::isBookmarkFile(utf8.bytes))
        return fromBookmarkFile(utf8.bytes, utf8.hadMark, sink);
    if (BookmarkReader::looksLikeHtml(utf8.bytes))
        return failure(1, QStringLiteral("an HTML page, not a bookmark file (it has no <DT> list "
                                         "of links)"));

    MemoryLines lines(utf8.bytes);
    return readLines(lines, sink);
}

bool isReadInLines(QByteArrayView head)
{
    return !head.startsWith("\xFF\xFE") && !head.startsWith("\xFE\xFF") &&
           !XbelReader::isXbel(head) && !BookmarkReader::looksLikeHtml(asUtf8(head).bytes);
}

Result<Source, SourceError> readLines(Lines& lines, const Sink& sink)
{
    Passes passes(lines);
    // Valid UTF-8 throughout, before anything is taken from it; a sequence never spans a line
    // end, so each line is looked at alone.
    std::optional<SourceError> invalid;
    passes.run([&invalid](QByteArrayView line, int number) {
        const qsizetype at = firstInvalidUtf8(line);
        if (at < 0)
            return true;
        invalid = notUtf8(line, at,
                          QStringLiteral("a catalogue in Windows-1251 is in the program's own form "
                                         "already"));
        invalid->line = number;
        return false;
    });
    if (invalid)
        return Unexpected{*invalid};
    Source source;
    if (isMarkdownExport(passes))
        source = fromMarkdown(passes, sink);
    else if (isTextExport(passes))
        source = fromTextExport(passes, sink);
    else if (isCatalogue(passes))
        source = fromCatalogue(passes, sink);
    else
        source = fromList(passes, sink);
    if (!passes.read())
        return failure(0, passes.read().error());
    source.charset = QStringLiteral("utf-8");
    return source;
}

} // namespace ImportSource
