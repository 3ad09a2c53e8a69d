#include "interchange/PageTitle.h"
#include "platform/Charsets.h"

#include "catalogue/CatalogueFormat.h"
#include "interchange/BookmarkReader.h"
#include "interchange/HtmlEncoding.h"
#include "interchange/HtmlText.h"

#include <QLatin1StringView>
#include <QStringDecoder>

#include <algorithm>
#include <string_view>
#include <utility>

namespace PageTitle {

namespace {

bool isBreak(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// Whether rest (what follows a "<") opens the element name: the name, then the end of the tag
// or its attributes.
bool opens(QStringView rest, QStringView name)
{
    if (!rest.startsWith(name, Qt::CaseInsensitive))
        return false;
    if (rest.size() == name.size())
        return true;
    const char16_t next = rest[name.size()].unicode();
    return std::u16string_view(u" \t\n\r\f/>").find(next) != std::u16string_view::npos;
}

QString decoded(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(head.sliced(3));
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(head.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE);
        return decoder(head.sliced(2));
    }
    // As HTML reads a declaration (HtmlEncoding): UTF-7 or UTF-32, say, which the standard
    // forbids, fall back as a page that declares nothing, and one it never decodes shows
    // nothing.
    const QByteArray encoding = BookmarkReader::declaredCharset(head).encoding;
    if (encoding == HtmlEncoding::replacement)
        return QString();
    // The catalogue's own code page needs no converter from the system.
    if (encoding == "windows-1251")
        return CatalogueFormat::decode(head);
    if (!encoding.isEmpty()) {
        Charsets::Decoder decoder(encoding);
        if (decoder.isValid())
            return decoder(head);
    }
    // Nothing (usable) declared. A head cut in the middle of a character is no error here:
    // the decoder keeps the part for a next piece that never comes.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(head);
    if (!utf8.hasError())
        return text;
    return CatalogueFormat::decode(head);
}

} // namespace

QString tidy(QStringView text)
{
    QString out;
    out.reserve(std::min(text.size(), longest + 1));
    bool blank = false;
    for (const QChar c : text) {
        if (isBreak(c)) {
            blank = !out.isEmpty();
            continue;
        }
        // Past the longest, only the cut remains to be found.
        if (out.size() > longest)
            break;
        if (blank)
            out += u' ';
        blank = false;
        out += c;
    }
    if (out.size() <= longest)
        return out;
    qsizetype cut = longest - 1;
    // At the last blank, unless that would leave little of the title.
    if (const qsizetype space = out.lastIndexOf(u' ', cut); space > longest / 2)
        cut = space;
    else if (out[cut - 1].isHighSurrogate())
        --cut;
    out.truncate(cut);
    while (out.endsWith(u' '))
        out.chop(1);
    return out + u'…';
}

QString read(QByteArrayView head)
{
    const QString text = decoded(head);
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const QStringView rest = QStringView(text).sliced(at + 1);
        if (rest.startsWith(u"!--")) {
            const qsizetype end = text.indexOf(QLatin1StringView("-->"), at + 4);
            if (end < 0)
                return QString();
            at = end + 2;
            continue;
        }
        // Their text is no markup, whatever it holds.
        bool skipped = false;
        for (const auto& [raw, close] :
             {std::pair(u"script", u"</script"), std::pair(u"style", u"</style")}) {
            if (!opens(rest, raw))
                continue;
            const qsizetype end = text.indexOf(QStringView(close), at + 1, Qt::CaseInsensitive);
            if (end < 0)
                return QString();
            at = end;
            skipped = true;
            break;
        }
        if (skipped)
            continue;
        // A title after these is the body's (an SVG picture's), not the page's.
        if (opens(rest, u"body") || opens(rest, u"svg"))
            return QString();
        if (!opens(rest, u"title"))
            continue;
        const qsizetype start = text.indexOf(u'>', at);
        if (start < 0)
            return QString();
        const qsizetype end =
            text.indexOf(QLatin1StringView("</title"), start, Qt::CaseInsensitive);
        if (end < 0)
            return QString();
        return tidy(
            HtmlText::decodeReferences(QStringView(text).sliced(start + 1, end - start - 1)));
    }
    return QString();
}

bool Reader::feed(QByteArrayView piece)
{
    if (m_done)
        return false;
    const qsizetype before = m_head.size();
    m_head.append(piece.first(std::min(piece.size(), headBytes - before)));
    // Only what is new is looked at, with the few bytes before it that a tag split across two
    // pieces needs.
    const QLatin1StringView head(m_head);
    const qsizetype from = std::max<qsizetype>(0, before - 8);
    const bool titleEnded =
        head.indexOf(QLatin1StringView("</title"), from, Qt::CaseInsensitive) >= 0;
    const bool bodyBegun = head.indexOf(QLatin1StringView("<body"), from, Qt::CaseInsensitive) >= 0;
    // A "</title" in a script may come before the title itself.
    if (bodyBegun || m_head.size() >= headBytes || (titleEnded && !title().isEmpty()))
        m_done = true;
    return !m_done;
}

} // namespace PageTitle
