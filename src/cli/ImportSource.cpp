#include "cli/ImportSource.h"

#include "catalogue/CatalogueFormat.h"
#include "cli/BookmarkReader.h"

#include <QRegularExpression>
#include <QStringDecoder>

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
        if (bytes[i] == '\n')
            ++line;
        else if (bytes[i] == '\r' && !(i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            ++line;
    }
    return line;
}

// The file's lines in order. The catalogue's own reader splits them, by the same line-end
// rules as any catalogue: it maps every byte to one character and its encoder maps each back,
// so each value's bytes come back whole and are then read as the UTF-8 they are.
QStringList linesOf(QByteArrayView bytes)
{
    const Catalogue read = CatalogueFormat::read(bytes);
    QStringList lines;
    if (!read.title)
        return lines;
    lines.reserve(1 + read.links.size() + read.descriptions.size());
    const auto utf8 = [](const QString& value) {
        return QString::fromUtf8(CatalogueFormat::encode(value));
    };
    lines.append(utf8(*read.title));
    for (qsizetype i = 0; i < read.links.size(); ++i) {
        lines.append(utf8(read.links[i]));
        if (i < read.descriptions.size())
            lines.append(utf8(read.descriptions[i]));
    }
    return lines;
}

Source fromBookmarks(QStringView text)
{
    const BookmarkReader::Document document = BookmarkReader::read(text);
    Source source;
    source.ok = true;
    source.kind = Kind::Bookmarks;
    source.title = document.title;
    source.titleLine = document.titleLine;
    source.entries.reserve(document.bookmarks.size());
    for (const BookmarkReader::Bookmark& bookmark : document.bookmarks) {
        Entry entry;
        entry.link = bookmark.address;
        entry.line = bookmark.line;
        const bool described = !bookmark.description.isEmpty();
        const QString& body = described ? bookmark.description : bookmark.text;
        entry.descriptionLine = described ? bookmark.descriptionLine : bookmark.line;
        const QString path = bookmark.folders.join(QLatin1String(" / "));
        if (path.isEmpty())
            entry.description = body;
        else if (body.isEmpty())
            entry.description = path;
        else
            entry.description = path + QLatin1String(": ") + body;
        source.entries.append(std::move(entry));
    }
    return source;
}

Source fromLines(const QStringList& lines)
{
    Source source;
    source.ok = true;
    // A list when every line is an address, but for a heading in line 1: a catalogue's odd
    // lines are descriptions, and some of them are words. (A catalogue whose descriptions are
    // all empty reads the same either way.)
    bool allAddresses = true;
    for (qsizetype i = 1; i < lines.size() && allAddresses; ++i) {
        const QString trimmed = lines[i].trimmed();
        allAddresses = trimmed.isEmpty() || looksLikeAddress(trimmed);
    }
    if (allAddresses) {
        source.kind = Kind::AddressList;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString address = lines[i].trimmed();
            if (address.isEmpty())
                continue;
            if (i == 0 && !looksLikeAddress(address)) {
                source.title = address;
                source.titleLine = 1;
                continue;
            }
            Entry entry;
            entry.link = address;
            entry.line = entry.descriptionLine = int(i + 1);
            source.entries.append(std::move(entry));
        }
        return source;
    }
    // A catalogue: line 1 the title, then link and description lines, nothing trimmed.
    source.kind = Kind::Catalogue;
    source.title = lines.first();
    source.titleLine = 1;
    for (qsizetype i = 1; i < lines.size(); i += 2) {
        if (lines[i].isEmpty())
            continue;
        Entry entry;
        entry.link = lines[i];
        entry.line = int(i + 1);
        entry.descriptionLine = int(i + 2);
        if (i + 1 < lines.size())
            entry.description = lines[i + 1];
        source.entries.append(std::move(entry));
    }
    return source;
}

} // namespace

bool looksLikeAddress(QStringView line)
{
    static const QRegularExpression address(
        QStringLiteral("^(?:"
                       "[A-Za-z][A-Za-z0-9+.-]*:\\S+"                        // scheme:rest
                       "|[^\\s@/]+@[\\p{L}\\p{N}-]+(?:\\.[\\p{L}\\p{N}-]+)+" // mail
                       "|[\\p{L}\\p{N}-]+(?:\\.[\\p{L}\\p{N}-]+)*\\.\\p{L}[\\p{L}\\p{N}-]*"
                       "(?::\\d+)?(?:[/?#]\\S*)?" // host[:port][/path]
                       ")$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return address.match(line).hasMatch();
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Bookmarks:
        return QStringLiteral("bookmark file");
    case Kind::AddressList:
        return QStringLiteral("list of addresses");
    case Kind::Catalogue:
        return QStringLiteral("UTF-8 catalogue");
    }
    return QString();
}

Source read(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const qsizetype invalid = firstInvalidUtf8(bytes);
    if (invalid >= 0) {
        Source source;
        source.errorLine = lineOfOffset(bytes, invalid);
        const QString byte =
            QString::number(uint(static_cast<unsigned char>(bytes[invalid])), 16).toUpper();
        source.error = QStringLiteral("not UTF-8 text (byte 0x%1); a catalogue in Windows-1251 "
                                      "is in the program's own form already")
                           .arg(byte);
        return source;
    }
    const QString text = QString::fromUtf8(bytes);
    if (BookmarkReader::isBookmarkFile(text))
        return fromBookmarks(text);
    if (BookmarkReader::looksLikeHtml(text)) {
        Source source;
        source.errorLine = 1;
        source.error =
            QStringLiteral("an HTML page, not a bookmark file (it has no <DT> list of links)");
        return source;
    }
    return fromLines(linesOf(bytes));
}

} // namespace ImportSource
