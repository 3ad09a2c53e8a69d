#include "ui/main/edit/DroppedLink.h"

#include "interchange/PageTitle.h"
#include "ui/AddressPolicy.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace DroppedLink {

namespace {

// More HTML than a dragged link ever comes with is not worth laying out for its first anchor.
constexpr qsizetype htmlLimit = 256 * 1024;
// Of a title, at most this much is decoded: it is cut far shorter anyway.
constexpr qsizetype titleLimit = 4 * PageTitle::longest;
// The lines of a URI list looked at for an address.
constexpr int uriLines = 64;

const QString mozUrl = QStringLiteral("text/x-moz-url");
const QString netscapeUrl = QStringLiteral("_NETSCAPE_URL");

bool isAddress(const QString& text)
{
    return AddressPolicy::check(text).has_value();
}

// Text in the bytes of a drag, seen as code units without decoding it: UTF-8, or UTF-16 in
// either order. Firefox writes text/x-moz-url in UTF-16 of the machine's order without a byte
// order mark; Chromium writes _NETSCAPE_URL and its plain forms in UTF-8.
class Units
{
public:
    enum class Encoding { Utf8, Utf16LE, Utf16BE };

    // The encoding by the byte order mark, else by the zero bytes: an address begins with a
    // Latin letter, whose other byte in UTF-16 is 0.
    static Units of(QByteArrayView bytes)
    {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            return Units(bytes.sliced(3), Encoding::Utf8);
        if (bytes.startsWith("\xFF\xFE"))
            return Units(bytes.sliced(2), Encoding::Utf16LE);
        if (bytes.startsWith("\xFE\xFF"))
            return Units(bytes.sliced(2), Encoding::Utf16BE);
        if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0')
            return Units(bytes, Encoding::Utf16BE);
        if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0')
            return Units(bytes, Encoding::Utf16LE);
        return Units(bytes, Encoding::Utf8);
    }
    static Units utf8(QByteArrayView bytes) { return Units(bytes, Encoding::Utf8); }

    qsizetype size() const
    {
        return m_encoding == Encoding::Utf8 ? m_bytes.size() : m_bytes.size() / 2;
    }
    bool isEmpty() const { return size() == 0; }
    char16_t at(qsizetype i) const
    {
        const auto byte = [this](qsizetype k) { return char16_t(uchar(m_bytes[k])); };
        switch (m_encoding) {
        case Encoding::Utf8:
            return byte(i);
        case Encoding::Utf16LE:
            return char16_t(byte(2 * i) | byte(2 * i + 1) << 8);
        case Encoding::Utf16BE:
            break;
        }
        return char16_t(byte(2 * i) << 8 | byte(2 * i + 1));
    }
    Units mid(qsizetype from, qsizetype to) const
    {
        const qsizetype width = m_encoding == Encoding::Utf8 ? 1 : 2;
        return Units(m_bytes.sliced(from * width, (to - from) * width), m_encoding);
    }
    // Where the line that starts at from ends (a CR or LF), or size().
    qsizetype lineEnd(qsizetype from) const
    {
        for (qsizetype i = from; i < size(); ++i)
            if (const char16_t c = at(i); c == u'\n' || c == u'\r')
                return i;
        return size();
    }
    // Blanks, control characters and the NUL that ends a string off both ends.
    Units trimmed() const
    {
        qsizetype begin = 0;
        qsizetype end = size();
        while (begin < end && at(begin) <= u' ')
            ++begin;
        while (end > begin && at(end - 1) <= u' ')
            --end;
        return mid(begin, end);
    }
    bool containsBlank() const
    {
        for (qsizetype i = 0; i < size(); ++i)
            if (at(i) <= u' ')
                return true;
        return false;
    }
    // The length as text: UTF-16 code units, counted in UTF-8 without decoding.
    qsizetype characters() const
    {
        if (m_encoding != Encoding::Utf8)
            return size();
        qsizetype count = 0;
        for (const char c : m_bytes) {
            const auto byte = uchar(c);
            // Each lead byte begins a character; one of four bytes needs two units.
            count += (byte & 0xC0) != 0x80;
            count += byte >= 0xF0;
        }
        return count;
    }
    QString decoded() const
    {
        QString text;
        switch (m_encoding) {
        case Encoding::Utf8:
            text = QString::fromUtf8(m_bytes);
            break;
        case Encoding::Utf16LE:
            text = QStringDecoder(QStringDecoder::Utf16LE)(m_bytes);
            break;
        case Encoding::Utf16BE:
            text = QStringDecoder(QStringDecoder::Utf16BE)(m_bytes);
            break;
        }
        return text;
    }
    QByteArrayView bytes() const { return m_bytes; }

private:
    Units(QByteArrayView bytes, Encoding encoding) : m_bytes(bytes), m_encoding(encoding) {}

    QByteArrayView m_bytes;
    Encoding m_encoding;
};

Reading refused(qsizetype length)
{
    Reading reading;
    reading.refusedLength = length;
    return reading;
}

Reading taken(const QString& address, const QString& title)
{
    Reading reading;
    reading.link = Link{address, title == address ? QString() : title};
    return reading;
}

// "ADDRESS\nTITLE", and for several links "ADDRESS\nTITLE\nADDRESS\nTITLE...": the first link,
// with the line after it as its title (none when it is missing or empty).
Reading fromLinkLines(const Units& text)
{
    const qsizetype addressEnd = text.lineEnd(0);
    const Units address = text.mid(0, addressEnd).trimmed();
    if (const qsizetype length = address.characters(); length > longestLink)
        return refused(length);
    const QString link = address.decoded();
    if (!isAddress(link))
        return Reading();
    qsizetype titleStart = addressEnd;
    if (titleStart < text.size() && text.at(titleStart) == u'\r')
        ++titleStart;
    if (titleStart < text.size() && text.at(titleStart) == u'\n')
        ++titleStart;
    const qsizetype titleEnd = std::min(text.lineEnd(titleStart), titleStart + titleLimit);
    return taken(link, PageTitle::tidy(text.mid(titleStart, titleEnd).decoded()));
}

// The first anchor of the HTML that leads somewhere, with its text as the title.
Reading fromHtml(const QByteArray& bytes)
{
    // A whole page's selection is no link.
    if (bytes.isEmpty() || bytes.size() > htmlLimit)
        return Reading();
    QTextDocument document;
    document.setHtml(Units::of(bytes).decoded());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString href;
        QString text;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (href.isEmpty()) {
                if (format.isAnchor() && !format.anchorHref().isEmpty()) {
                    href = format.anchorHref();
                    text = fragment.text();
                }
            } else if (format.anchorHref() == href) {
                text += fragment.text();
            } else {
                break;
            }
        }
        href = href.trimmed();
        if (href.size() > longestLink)
            return refused(href.size());
        if (!href.isEmpty() && isAddress(href))
            return taken(href, PageTitle::tidy(text));
    }
    return Reading();
}

// text/uri-list: the first address among its first lines; "#" begins a comment.
Reading fromUriList(const QByteArray& bytes)
{
    const Units text = Units::of(bytes);
    int looked = 0;
    for (qsizetype start = 0; start < text.size() && looked < uriLines; ++looked) {
        const qsizetype end = text.lineEnd(start);
        const Units line = text.mid(start, end).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.at(0) == u'#')
            continue;
        if (const qsizetype length = line.characters(); length > longestLink)
            return refused(length);
        const QUrl url = QUrl::fromEncoded(line.decoded().toUtf8());
        const QString address = url.toString();
        if (isAddress(address))
            return taken(address, QString());
    }
    return Reading();
}

// One address on one line, with a scheme, or a host name or mail address without one: a word
// on the clipboard is no link.
Reading fromText(const QByteArray& bytes)
{
    const Units text = Units::utf8(bytes).trimmed();
    if (text.isEmpty())
        return Reading();
    if (const qsizetype length = text.characters(); length > longestLink) {
        // A long text of words is no link at all.
        return text.containsBlank() ? Reading() : refused(length);
    }
    const QString address = text.decoded();
    if (address.contains(QRegularExpression(QStringLiteral("\\s"))))
        return Reading();
    const bool schemed = address.contains(QLatin1String("://")) ||
                         address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    if (!schemed && !address.contains(u'.') && !address.contains(u'@'))
        return Reading();
    if (!isAddress(address))
        return Reading();
    return taken(address, QString());
}

} // namespace

Reading read(const QMimeData& data)
{
    // Asked for by name, whatever the formats say: on X11, Qt lists a drag's text/x-moz-url as
    // text/uri-list, whose reading of it keeps the address alone.
    for (const QString& format : {mozUrl, netscapeUrl}) {
        const QByteArray bytes = data.data(format);
        if (bytes.isEmpty())
            continue;
        if (Reading reading = fromLinkLines(Units::of(bytes)); reading.found())
            return reading;
    }
    Reading anchor = fromHtml(data.data(QStringLiteral("text/html")));
    if (Reading listed = fromUriList(data.data(QStringLiteral("text/uri-list"))); listed.found()) {
        // The HTML of the same drag names the page.
        if (listed.link && anchor.link && QUrl(anchor.link->address) == QUrl(listed.link->address))
            return taken(listed.link->address, anchor.link->title);
        return listed;
    }
    if (anchor.found())
        return anchor;
    return fromText(data.data(QStringLiteral("text/plain")));
}

} // namespace DroppedLink
