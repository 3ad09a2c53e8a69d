#include "ui/main/edit/DroppedLink.h"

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

bool isAddress(const QString& text)
{
    return AddressPolicy::check(text).url.isValid();
}

QString oneLine(const QString& text)
{
    return text.simplified();
}

// Firefox writes text/x-moz-url in UTF-16 of the machine's order, without a byte order mark;
// other programs write UTF-8.
QString decodeMozUrl(const QByteArray& bytes)
{
    // An address begins with a Latin letter: in UTF-16 its second byte is 0.
    if (bytes.startsWith("\xFE\xFF") || (bytes.size() >= 2 && bytes[0] == '\0')) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(bytes);
    }
    if (bytes.startsWith("\xFF\xFE") || (bytes.size() >= 2 && bytes[1] == '\0')) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(bytes);
    }
    return QString::fromUtf8(bytes);
}

// "ADDRESS\nTITLE".
std::optional<Link> fromMozUrl(const QByteArray& bytes)
{
    QString text = decodeMozUrl(bytes);
    text.remove(QChar(0));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const qsizetype lineEnd = text.indexOf(u'\n');
    Link link{text.left(lineEnd).trimmed(),
              lineEnd < 0 ? QString() : oneLine(text.mid(lineEnd + 1))};
    if (!isAddress(link.address))
        return std::nullopt;
    return link;
}

// The first anchor of the HTML that leads somewhere, with its text as the title.
std::optional<Link> fromHtml(const QString& html)
{
    if (html.size() > htmlLimit)
        return std::nullopt;
    QTextDocument document;
    document.setHtml(html);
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
        if (!href.isEmpty() && isAddress(href))
            return Link{href.trimmed(), oneLine(text)};
    }
    return std::nullopt;
}

// One address on one line, with a scheme, or a host name or mail address without one: a word
// on the clipboard is no link.
std::optional<Link> fromText(const QString& text)
{
    const QString address = text.trimmed();
    if (address.isEmpty() || address.contains(QRegularExpression(QStringLiteral("\\s"))))
        return std::nullopt;
    const bool schemed = address.contains(QLatin1String("://")) ||
                         address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    if (!schemed && !address.contains(u'.') && !address.contains(u'@'))
        return std::nullopt;
    if (!isAddress(address))
        return std::nullopt;
    return Link{address, QString()};
}

} // namespace

std::optional<Link> read(const QMimeData& data)
{
    const QString mozUrl = QStringLiteral("text/x-moz-url");
    if (data.hasFormat(mozUrl)) {
        if (std::optional<Link> link = fromMozUrl(data.data(mozUrl))) {
            if (link->title == link->address)
                link->title.clear();
            return link;
        }
    }
    std::optional<Link> fromAnchor;
    if (data.hasHtml())
        fromAnchor = fromHtml(data.html());
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            const QString address = url.toString();
            if (!isAddress(address))
                continue;
            // The HTML of the same drag names the page.
            QString title;
            if (fromAnchor && QUrl(fromAnchor->address) == url)
                title = fromAnchor->title;
            return Link{address, title == address ? QString() : title};
        }
    }
    if (fromAnchor) {
        if (fromAnchor->title == fromAnchor->address)
            fromAnchor->title.clear();
        return fromAnchor;
    }
    if (data.hasText())
        return fromText(data.text());
    return std::nullopt;
}

} // namespace DroppedLink
