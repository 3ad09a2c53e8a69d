#include "interchange/BookmarkReader.h"

#include "interchange/EntryDescription.h"
#include "interchange/HtmlText.h"

#include <optional>
#include <utility>

namespace BookmarkReader {

namespace {

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool isTagSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

class Parser
{
public:
    explicit Parser(QStringView text) : m_text(text) {}
    Document run();

private:
    enum class Capture { None, Title, Heading, Folder, Link, Description };

    struct Tag
    {
        QStringView name;
        bool closing = false;
        std::optional<QString> href;
    };

    int lineAt(qsizetype position);
    qsizetype readTag(qsizetype at, Tag& tag);
    void handle(const Tag& tag, qsizetype at);
    void startCapture(Capture capture, qsizetype at);
    void finishCapture();
    void openList();
    void closeList();

    QStringView m_text;
    Document m_document;
    QString m_heading;
    int m_headingLine = 0;

    Capture m_capture = Capture::None;
    QString m_raw;
    int m_captureLine = 0;
    // The bookmark whose text or description is being read.
    qsizetype m_captureBookmark = -1;

    // One row per open <DL>: whether it is a named folder.
    QList<bool> m_lists;
    // How many of them are named, and the names of the outermost ones: a list opening or
    // closing costs the same however deep it stands.
    int m_namedDepth = 0;
    QStringList m_folderPath;
    // The <H3> name waiting for its <DL>.
    std::optional<QString> m_pendingFolder;
    // The bookmark a <DD> would describe: the last link, until another item begins.
    qsizetype m_describable = -1;

    // What the outermost list holds, for the single-folder rule.
    int m_outerFolders = 0;
    int m_outerLinks = 0;
    QString m_outerFolderName;
    bool m_folderIsOuter = false;

    qsizetype m_linePosition = 0;
    int m_line = 1;
};

int Parser::lineAt(qsizetype position)
{
    // Positions only move forward, so the count goes on from where it stood.
    for (; m_linePosition < position; ++m_linePosition) {
        const QChar c = m_text[m_linePosition];
        if (c == u'\n' || (c == u'\r' && (m_linePosition + 1 >= m_text.size() ||
                                          m_text[m_linePosition + 1] != u'\n')))
            ++m_line;
    }
    return m_line;
}

// Reads the tag that opens at at ("<" then a name); returns where the text after it starts.
qsizetype Parser::readTag(qsizetype at, Tag& tag)
{
    const qsizetype size = m_text.size();
    qsizetype i = at + 1;
    if (i < size && m_text[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < size && isAsciiAlnum(m_text[i]))
        ++i;
    tag.name = m_text.sliced(nameStart, i - nameStart);
    for (;;) {
        while (i < size && (isTagSpace(m_text[i]) || m_text[i] == u'/'))
            ++i;
        if (i >= size)
            return size;
        if (m_text[i] == u'>')
            return i + 1;
        const qsizetype attributeStart = i;
        while (i < size && !isTagSpace(m_text[i]) && m_text[i] != u'>' && m_text[i] != u'=' &&
               m_text[i] != u'/')
            ++i;
        const QStringView attribute = m_text.sliced(attributeStart, i - attributeStart);
        if (attribute.isEmpty()) {
            ++i; // a stray "=": passed over
            continue;
        }
        while (i < size && isTagSpace(m_text[i]))
            ++i;
        QStringView value;
        if (i < size && m_text[i] == u'=') {
            ++i;
            while (i < size && isTagSpace(m_text[i]))
                ++i;
            if (i < size && (m_text[i] == u'"' || m_text[i] == u'\'')) {
                const QChar quote = m_text[i];
                const qsizetype valueStart = ++i;
                while (i < size && m_text[i] != quote)
                    ++i;
                value = m_text.sliced(valueStart, i - valueStart);
                if (i < size)
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < size && !isTagSpace(m_text[i]) && m_text[i] != u'>')
                    ++i;
                value = m_text.sliced(valueStart, i - valueStart);
            }
        }
        if (attribute.compare(u"href", Qt::CaseInsensitive) == 0)
            tag.href = HtmlText::decodeReferences(value);
    }
}

void Parser::startCapture(Capture capture, qsizetype at)
{
    finishCapture();
    m_capture = capture;
    m_captureLine = lineAt(at);
    m_captureBookmark = m_describable;
}

void Parser::finishCapture()
{
    if (m_capture == Capture::None)
        return;
    const QString value = HtmlText::decodeReferences(HtmlText::collapseWhiteSpace(m_raw));
    m_raw.clear();
    const Capture capture = std::exchange(m_capture, Capture::None);
    switch (capture) {
    case Capture::None:
        break;
    case Capture::Title:
        if (m_document.title.isEmpty()) {
            m_document.title = value;
            m_document.titleLine = m_captureLine;
        }
        break;
    case Capture::Heading:
        if (m_heading.isEmpty()) {
            m_heading = value;
            m_headingLine = m_captureLine;
        }
        break;
    case Capture::Folder:
        m_pendingFolder = value;
        if (m_folderIsOuter)
            m_outerFolderName = value;
        break;
    case Capture::Link:
        m_document.bookmarks[m_captureBookmark].text = value;
        break;
    case Capture::Description: {
        Bookmark& bookmark = m_document.bookmarks[m_captureBookmark];
        bookmark.description = value;
        bookmark.descriptionLine = m_captureLine;
        // One description a link: a second <DD> is not its.
        if (m_describable == m_captureBookmark)
            m_describable = -1;
        break;
    }
    }
}

void Parser::openList()
{
    const std::optional<QString> folder = std::exchange(m_pendingFolder, std::nullopt);
    const bool named = folder && !folder->isEmpty();
    m_lists.append(named);
    if (!named)
        return;
    if (m_namedDepth < keptLevels)
        m_folderPath.append(folder->left(maxNameLength));
    ++m_namedDepth;
}

void Parser::closeList()
{
    if (m_lists.isEmpty())
        return;
    if (!m_lists.takeLast())
        return;
    --m_namedDepth;
    if (m_namedDepth < keptLevels)
        m_folderPath.removeLast();
}

void Parser::handle(const Tag& tag, qsizetype at)
{
    const auto is = [&tag](QStringView name) {
        return tag.name.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (is(u"title") || is(u"h1")) {
        if (tag.closing)
            finishCapture();
        else
            startCapture(is(u"title") ? Capture::Title : Capture::Heading, at);
    } else if (is(u"h3")) {
        if (tag.closing) {
            finishCapture();
            return;
        }
        finishCapture();
        m_describable = -1;
        m_folderIsOuter = m_lists.size() <= 1;
        if (m_folderIsOuter)
            ++m_outerFolders;
        startCapture(Capture::Folder, at);
    } else if (is(u"a")) {
        if (tag.closing) {
            if (m_capture == Capture::Link)
                finishCapture();
            return;
        }
        finishCapture();
        if (!tag.href)
            return; // an anchor, not a link
        Bookmark bookmark;
        bookmark.address = cleanAddress(*tag.href);
        bookmark.folders = m_folderPath;
        bookmark.line = lineAt(at);
        if (m_lists.size() <= 1)
            ++m_outerLinks;
        m_document.bookmarks.append(std::move(bookmark));
        m_describable = m_document.bookmarks.size() - 1;
        startCapture(Capture::Link, at);
    } else if (is(u"dd")) {
        if (tag.closing) {
            finishCapture();
            return;
        }
        finishCapture();
        // A <DD> after a folder's <H3> describes the folder: not kept.
        if (m_describable >= 0)
            startCapture(Capture::Description, at);
    } else if (is(u"dl")) {
        finishCapture();
        m_describable = -1;
        if (tag.closing)
            closeList();
        else
            openList();
    } else if (is(u"dt") || is(u"hr") || is(u"p")) {
        // The end of a description, and the start of another item.
        finishCapture();
        if (!is(u"p"))
            m_describable = -1;
    } else if (is(u"br")) {
        m_raw += u' ';
    }
    // Any other tag (<b>, <img>, <span> ...) is passed over, its text kept.
}

Document Parser::run()
{
    const qsizetype size = m_text.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype open = m_text.indexOf(u'<', i);
        const qsizetype textEnd = open < 0 ? size : open;
        if (m_capture != Capture::None)
            m_raw += m_text.sliced(i, textEnd - i);
        if (open < 0)
            break;
        const QStringView rest = m_text.sliced(open);
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = m_text.indexOf(u"-->", open + 4);
            i = end < 0 ? size : end + 3;
            continue;
        }
        if (rest.size() > 1 && (rest[1] == u'!' || rest[1] == u'?')) {
            const qsizetype end = m_text.indexOf(u'>', open);
            i = end < 0 ? size : end + 1;
            continue;
        }
        const bool isTag =
            rest.size() > 1 && (isAsciiAlnum(rest[1]) ||
                                (rest[1] == u'/' && rest.size() > 2 && isAsciiAlnum(rest[2])));
        if (!isTag) {
            if (m_capture != Capture::None)
                m_raw += u'<';
            i = open + 1;
            continue;
        }
        Tag tag;
        i = readTag(open, tag);
        handle(tag, open);
    }
    finishCapture();

    if (m_document.title.isEmpty()) {
        m_document.title = m_heading;
        m_document.titleLine = m_headingLine;
    }
    if (m_outerFolders == 1 && m_outerLinks == 0 && !m_outerFolderName.isEmpty() &&
        m_outerFolderName == m_document.title) {
        for (Bookmark& bookmark : m_document.bookmarks)
            if (!bookmark.folders.isEmpty() &&
                bookmark.folders.first() == m_outerFolderName.left(maxNameLength))
                bookmark.folders.removeFirst();
    }
    return std::move(m_document);
}

QByteArrayView skipLeadingSpace(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' ||
                                bytes[i] == '\r' || bytes[i] == '\f'))
        ++i;
    return bytes.sliced(i);
}

bool startsWithCaseless(QByteArrayView bytes, QByteArrayView start)
{
    return bytes.size() >= start.size() &&
           QLatin1StringView(bytes.first(start.size()))
                   .compare(QLatin1StringView(start), Qt::CaseInsensitive) == 0;
}

// Where "<" and then name (in any letter case) next stand in bytes from from on, or -1.
qsizetype findTag(QByteArrayView bytes, QByteArrayView name, qsizetype from)
{
    for (qsizetype at = bytes.indexOf('<', from); at >= 0; at = bytes.indexOf('<', at + 1))
        if (startsWithCaseless(bytes.sliced(at + 1), name))
            return at;
    return -1;
}

} // namespace

QString cleanAddress(const QString& href)
{
    if (!href.contains(u'\t') && !href.contains(u'\n') && !href.contains(u'\r'))
        return href.trimmed();
    QString address = href;
    address.remove(u'\t').remove(u'\n').remove(u'\r');
    return address.trimmed();
}

bool looksLikeHtml(QByteArrayView bytes)
{
    const QByteArrayView start = skipLeadingSpace(bytes);
    for (const char* opening : {"<!doctype", "<!--", "<?xml", "<html", "<head", "<meta", "<title",
                                "<body", "<dl", "<dt", "<h1"})
        if (startsWithCaseless(start, opening))
            return true;
    return false;
}

bool isBookmarkFile(QByteArrayView bytes)
{
    const QByteArrayView start = skipLeadingSpace(bytes);
    if (startsWithCaseless(start, "<!DOCTYPE NETSCAPE-Bookmark-file-1"))
        return true;
    return looksLikeHtml(start) && findTag(start, "dt", 0) >= 0;
}

HtmlEncoding::Declaration declaredCharset(QByteArrayView bytes)
{
    // The <meta> tags of the head, before the first list.
    const qsizetype list = findTag(bytes, "dl", 0);
    return HtmlEncoding::declared(list < 0 ? bytes : bytes.first(list));
}

Document read(QStringView text)
{
    return Parser(text).run();
}

} // namespace BookmarkReader
