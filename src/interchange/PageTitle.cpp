#include "interchange/PageTitle.h"

#include "catalogue/CatalogueFormat.h"
#include "interchange/BookmarkReader.h"
#include "interchange/HtmlText.h"

#include <QLatin1StringView>
#include <QStringDecoder>

#include <algorithm>
#include <string_view>
#include <utility>

namespace PageTitle {

namespace {

// The encodings a page may declare, by the labels of the HTML standard's list (the ones pages
// use), with the name the decoder knows them by. A label not here is not taken: UTF-7 or
// UTF-32, say, which the standard forbids, fall back as a page that declares nothing.
struct Label
{
    const char* label;
    const char* encoding;
};
constexpr Label labels[] = {
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    // A page that says it is UTF-16 in ASCII bytes is not: the standard reads it as UTF-8.
    {"csunicode", "UTF-8"},
    {"iso-10646-ucs-2", "UTF-8"},
    {"ucs-2", "UTF-8"},
    {"unicode", "UTF-8"},
    {"unicodefeff", "UTF-8"},
    {"unicodefffe", "UTF-8"},
    {"utf-16", "UTF-8"},
    {"utf-16be", "UTF-8"},
    {"utf-16le", "UTF-8"},
    {"866", "IBM866"},
    {"cp866", "IBM866"},
    {"csibm866", "IBM866"},
    {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso88592", "ISO-8859-2"},
    {"iso_8859-2", "ISO-8859-2"},
    {"latin2", "ISO-8859-2"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"cyrillic", "ISO-8859-5"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso-8859-7", "ISO-8859-7"},
    {"greek", "ISO-8859-7"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso8859-15", "ISO-8859-15"},
    {"latin9", "ISO-8859-15"},
    {"cskoi8r", "KOI8-R"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"cp1250", "windows-1250"},
    {"windows-1250", "windows-1250"},
    {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"windows-1251", "windows-1251"},
    {"x-cp1251", "windows-1251"},
    // Latin-1 and ASCII are read as Windows-1252, as browsers do.
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"windows-1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"windows-1254", "windows-1254"},
    {"iso-8859-9", "windows-1254"},
    {"latin5", "windows-1254"},
    {"cp1257", "windows-1257"},
    {"windows-1257", "windows-1257"},
    {"chinese", "GB18030"},
    {"gb18030", "GB18030"},
    {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"},
    {"gbk", "GB18030"},
    {"x-gbk", "GB18030"},
    {"big5", "Big5"},
    {"big5-hkscs", "Big5"},
    {"cn-big5", "Big5"},
    {"x-x-big5", "Big5"},
    {"euc-jp", "EUC-JP"},
    {"x-euc-jp", "EUC-JP"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"ms932", "Shift_JIS"},
    {"ms_kanji", "Shift_JIS"},
    {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"},
    {"x-sjis", "Shift_JIS"},
    {"euc-kr", "EUC-KR"},
    {"korean", "EUC-KR"},
    {"ks_c_5601-1987", "EUC-KR"},
    {"windows-949", "EUC-KR"},
};

const char* encodingOf(QByteArrayView label)
{
    for (const Label& known : labels)
        if (label == QByteArrayView(known.label))
            return known.encoding;
    return nullptr;
}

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
    const char* encoding = encodingOf(BookmarkReader::declaredCharset(head));
    // The catalogue's own code page needs no converter from the system.
    if (encoding && QByteArrayView(encoding) == "windows-1251")
        return CatalogueFormat::decode(head);
    if (encoding) {
        QStringDecoder decoder(encoding);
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
