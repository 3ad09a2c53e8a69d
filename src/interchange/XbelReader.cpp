#include "interchange/XbelReader.h"

#include "interchange/HtmlText.h"
#include "platform/Charsets.h"

#include <QList>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace XbelReader {

namespace {

enum class Element { Xbel, Folder, Bookmark, Other };

QString text(QXmlStreamReader& xml)
{
    return HtmlText::collapseWhiteSpace(
        xml.readElementText(QXmlStreamReader::IncludeChildElements));
}

// The encoding the XML declaration names ("<?xml version="1.0" encoding="koi8-r"?>"), or
// nothing.
QByteArray declaredEncoding(QByteArrayView bytes)
{
    if (!bytes.startsWith("<?xml"))
        return QByteArray();
    const qsizetype end = bytes.indexOf("?>");
    const QByteArrayView declaration = bytes.first(end < 0 ? 0 : end);
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return QByteArray();
    at += 8;
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '='))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return QByteArray();
    const qsizetype close = declaration.indexOf(declaration[at], at + 1);
    return close < 0 ? QByteArray() : declaration.sliced(at + 1, close - at - 1).toByteArray();
}

} // namespace

bool isXbel(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    qsizetype i = 0;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r'))
        ++i;
    const QByteArrayView start = bytes.sliced(i);
    if (!start.startsWith("<?xml") && !start.startsWith("<!") && !start.startsWith("<xbel"))
        return false;
    // The root element follows the prologue, which is short in every XBEL file.
    const QByteArrayView prologue = start.first(std::min<qsizetype>(start.size(), 64 * 1024));
    return prologue.indexOf("<xbel") >= 0 || prologue.indexOf("<!DOCTYPE xbel") >= 0;
}

Result<Contents, SourceError> read(QByteArrayView bytes)
{
    Contents result;
    BookmarkReader::Document& document = result.document;
    QXmlStreamReader xml;
    // An encoding that Qt's reader does not know by itself (Qt for Windows has no ICU) is
    // decoded by the charsets the program knows, and the reader given the text.
    const QByteArray declared = declaredEncoding(bytes);
    if (Charsets::Decoder decoder(declared); !declared.isEmpty() &&
                                             !QStringDecoder(declared.constData()).isValid() &&
                                             decoder.isValid()) {
        xml.addData(decoder(bytes));
        if (decoder.hasError())
            return Unexpected{SourceError{QStringLiteral("not %1 text, as the file declares")
                                              .arg(QString::fromLatin1(declared)),
                                          0}};
    } else {
        xml.addData(QByteArray::fromRawData(bytes.data(), bytes.size()));
    }

    // The open elements, and for each open folder whether it has a name; as in a bookmark
    // file, only the outermost names of the path are kept.
    QList<Element> open;
    QList<bool> folders;
    int namedDepth = 0;
    QStringList path;
    qsizetype bookmark = -1;
    const auto fail = [&xml](const QString& error) {
        return Unexpected{SourceError{error, int(xml.lineNumber())}};
    };

    // The reader tells the declared encoding only at the start of the document.
    QString encoding;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartDocument)
            encoding = xml.documentEncoding().toString().toLower();
        if (token == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty())
            return fail(QStringLiteral("the XBEL declares entities of its own, which are not "
                                       "read"));
        if (token == QXmlStreamReader::EndElement) {
            if (open.isEmpty())
                continue;
            const Element closed = open.takeLast();
            if (closed == Element::Folder && folders.takeLast()) {
                --namedDepth;
                if (namedDepth < BookmarkReader::keptLevels)
                    path.removeLast();
            } else if (closed == Element::Bookmark) {
                bookmark = -1;
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        const Element parent = open.isEmpty() ? Element::Other : open.last();
        if (open.isEmpty() && name != u"xbel")
            return fail(QStringLiteral("an XML file whose root is <%1>, not XBEL's <xbel>")
                            .arg(name.toString()));
        if (name == u"title") {
            const int line = int(xml.lineNumber());
            const QString title = text(xml);
            if (parent == Element::Xbel && document.title.isEmpty()) {
                document.title = title;
                document.titleLine = line;
            } else if (parent == Element::Folder && !folders.last() && !title.isEmpty()) {
                folders.last() = true;
                if (namedDepth < BookmarkReader::keptLevels)
                    path.append(title.left(BookmarkReader::maxNameLength));
                ++namedDepth;
            } else if (parent == Element::Bookmark && bookmark >= 0) {
                document.bookmarks[bookmark].text = title;
            }
        } else if (name == u"desc") {
            const int line = int(xml.lineNumber());
            const QString description = text(xml);
            if (parent == Element::Bookmark && bookmark >= 0) {
                document.bookmarks[bookmark].description = description;
                document.bookmarks[bookmark].descriptionLine = line;
            }
        } else if (name == u"info") {
            // Metadata of other programs: nothing of it is kept.
            xml.skipCurrentElement();
        } else if (name == u"folder") {
            open.append(Element::Folder);
            folders.append(false);
        } else if (name == u"bookmark") {
            open.append(Element::Bookmark);
            BookmarkReader::Bookmark read;
            read.address = BookmarkReader::cleanAddress(
                xml.attributes().value(QLatin1String("href")).toString());
            read.folders = path;
            read.line = int(xml.lineNumber());
            document.bookmarks.append(std::move(read));
            bookmark = document.bookmarks.size() - 1;
        } else {
            open.append(open.isEmpty() ? Element::Xbel : Element::Other);
        }
    }
    if (xml.hasError())
        return fail(QStringLiteral("not well-formed XML: %1").arg(xml.errorString()));
    result.encoding = encoding.isEmpty() ? QStringLiteral("utf-8") : encoding;
    return result;
}

} // namespace XbelReader
