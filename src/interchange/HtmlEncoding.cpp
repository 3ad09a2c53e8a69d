#include "interchange/HtmlEncoding.h"

#include <cstring>

namespace HtmlEncoding {

namespace {

struct Named
{
    const char* encoding;
    // Its labels, each ended by a blank.
    const char* labels;
};

// The web's encoding table: every encoding HTML decodes, with the labels that name it.
constexpr Named encodings[] = {
    {"utf-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8 "},
    {"ibm866", "866 cp866 csibm866 ibm866 "},
    {"iso-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 "
                   "iso_8859-2:1987 l2 latin2 "},
    {"iso-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 "
                   "iso_8859-3:1988 l3 latin3 "},
    {"iso-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 "
                   "iso_8859-4:1988 l4 latin4 "},
    {"iso-8859-5", "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 "
                   "iso_8859-5 iso_8859-5:1988 "},
    {"iso-8859-6", "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 "
                   "iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 "
                   "iso_8859-6:1987 "},
    {"iso-8859-7", "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 "
                   "iso8859-7 iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek "},
    {"iso-8859-8", "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 "
                   "iso8859-8 iso88598 iso_8859-8 iso_8859-8:1988 visual "},
    {"iso-8859-8-i", "csiso88598i iso-8859-8-i logical "},
    {"iso-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6 "},
    {"iso-8859-13", "iso-8859-13 iso8859-13 iso885913 "},
    {"iso-8859-14", "iso-8859-14 iso8859-14 iso885914 "},
    {"iso-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9 "},
    {"iso-8859-16", "iso-8859-16 "},
    {"koi8-r", "cskoi8r koi koi8 koi8-r koi8_r "},
    {"koi8-u", "koi8-ru koi8-u "},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman "},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874 "},
    {"windows-1250", "cp1250 windows-1250 x-cp1250 "},
    {"windows-1251", "cp1251 windows-1251 x-cp1251 "},
    {"windows-1252", "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 "
                     "iso8859-1 iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii "
                     "windows-1252 x-cp1252 "},
    {"windows-1253", "cp1253 windows-1253 x-cp1253 "},
    {"windows-1254", "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 "
                     "iso_8859-9:1989 l5 latin5 windows-1254 x-cp1254 "},
    {"windows-1255", "cp1255 windows-1255 x-cp1255 "},
    {"windows-1256", "cp1256 windows-1256 x-cp1256 "},
    {"windows-1257", "cp1257 windows-1257 x-cp1257 "},
    {"windows-1258", "cp1258 windows-1258 x-cp1258 "},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian "},
    {"gbk", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk "},
    {"gb18030", "gb18030 "},
    {"big5", "big5 big5-hkscs cn-big5 csbig5 x-x-big5 "},
    {"euc-jp", "cseucpkdfmtjapanese euc-jp x-euc-jp "},
    {"iso-2022-jp", "csiso2022jp iso-2022-jp "},
    {"shift_jis", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis "},
    {"euc-kr", "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 "
               "ksc5601 ksc_5601 windows-949 "},
    {replacement, "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement "},
    {"utf-16be", "unicodefffe utf-16be "},
    {"utf-16le", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le "},
    {"x-user-defined", "x-user-defined "},
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool startsWithCaseless(QByteArrayView bytes, const char* word)
{
    const qsizetype size = qsizetype(std::strlen(word));
    if (bytes.size() < size)
        return false;
    for (qsizetype i = 0; i < size; ++i)
        if (lower(bytes[i]) != word[i])
            return false;
    return true;
}

// The prescan's walk through the bytes of a document.
class Prescan
{
public:
    explicit Prescan(QByteArrayView bytes) : m_bytes(bytes) {}

    Declaration run()
    {
        Declaration ignored;
        while (m_at < m_bytes.size()) {
            const QByteArrayView rest = m_bytes.sliced(m_at);
            if (rest.startsWith("<!--")) {
                const qsizetype end = m_bytes.indexOf("-->", m_at + 2);
                m_at = end < 0 ? m_bytes.size() : end + 3;
            } else if (startsWithCaseless(rest, "<meta") && rest.size() > 5 &&
                       (isSpace(rest[5]) || rest[5] == '/')) {
                const qsizetype start = m_at;
                m_at += 5;
                Declaration found = meta();
                found.at = start;
                if (!found.encoding.isEmpty())
                    return found;
                if (ignored.label.isEmpty() && !found.label.isEmpty())
                    ignored = found;
            } else if (rest.size() > 1 && rest[0] == '<' &&
                       (isLetter(rest[1]) ||
                        (rest[1] == '/' && rest.size() > 2 && isLetter(rest[2])))) {
                // Another tag: its attributes are read, so that a ">" in a quoted value does
                // not end it.
                m_at += rest[1] == '/' ? 2 : 1;
                while (m_at < m_bytes.size() && !isSpace(m_bytes[m_at]) && m_bytes[m_at] != '>')
                    ++m_at;
                QByteArray name;
                QByteArray value;
                while (attribute(name, value)) {
                }
            } else if (rest.startsWith("<!") || rest.startsWith("</") || rest.startsWith("<?")) {
                const qsizetype end = m_bytes.indexOf('>', m_at + 1);
                m_at = end < 0 ? m_bytes.size() : end + 1;
            } else {
                ++m_at;
            }
        }
        return ignored;
    }

private:
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    // The attributes of a <meta> tag, up to its end, and the encoding they declare, if any;
    // the label given even when it names none.
    Declaration meta()
    {
        bool seenHttpEquiv = false;
        bool seenContent = false;
        bool seenCharset = false;
        bool gotPragma = false;
        // Whether a label was taken, and whether it came from content (which counts only
        // with http-equiv="Content-Type").
        bool decided = false;
        bool needPragma = false;
        Declaration found;
        QByteArray name;
        QByteArray value;
        while (attribute(name, value)) {
            // An attribute given twice counts once, as first given.
            if (name == "http-equiv" && !seenHttpEquiv) {
                seenHttpEquiv = true;
                gotPragma = value.toLower() == "content-type";
            } else if (name == "content" && !seenContent) {
                seenContent = true;
                const QByteArray label = fromContent(value);
                const QByteArray encoding = forLabel(label);
                if (!decided && !encoding.isEmpty()) {
                    decided = true;
                    needPragma = true;
                    found.label = label;
                    found.encoding = encoding;
                } else if (!decided && found.label.isEmpty()) {
                    found.label = label;
                }
            } else if (name == "charset" && !seenCharset) {
                seenCharset = true;
                if (!decided) {
                    decided = true;
                    needPragma = false;
                    found.label = value;
                    found.encoding = forLabel(value);
                }
            }
        }
        // A content attribute declares only with http-equiv="Content-Type".
        if ((decided && needPragma && !gotPragma) || (!decided && !gotPragma))
            return Declaration();
        // Read as ASCII, the document was not UTF-16 after all.
        if (found.encoding == "utf-16be" || found.encoding == "utf-16le")
            found.encoding = "utf-8";
        else if (found.encoding == "x-user-defined")
            found.encoding = "windows-1252";
        return found;
    }

    // The next attribute of a tag, its name in lower case; false at the tag's end.
    bool attribute(QByteArray& name, QByteArray& value)
    {
        name.clear();
        value.clear();
        const qsizetype size = m_bytes.size();
        while (m_at < size && (isSpace(m_bytes[m_at]) || m_bytes[m_at] == '/'))
            ++m_at;
        if (m_at >= size)
            return false;
        if (m_bytes[m_at] == '>') {
            ++m_at;
            return false;
        }
        // The name: up to "=", a blank, "/" or ">" (a first "=" belongs to it).
        do {
            name += lower(m_bytes[m_at++]);
        } while (m_at < size && m_bytes[m_at] != '=' && !isSpace(m_bytes[m_at]) &&
                 m_bytes[m_at] != '/' && m_bytes[m_at] != '>');
        while (m_at < size && isSpace(m_bytes[m_at]))
            ++m_at;
        if (m_at >= size || m_bytes[m_at] != '=')
            return true;
        ++m_at;
        while (m_at < size && isSpace(m_bytes[m_at]))
            ++m_at;
        if (m_at >= size)
            return true;
        const char quote = m_bytes[m_at];
        if (quote == '"' || quote == '\'') {
            const qsizetype end = m_bytes.indexOf(quote, m_at + 1);
            const qsizetype stop = end < 0 ? size : end;
            value = m_bytes.sliced(m_at + 1, stop - m_at - 1).toByteArray();
            m_at = end < 0 ? size : end + 1;
            return true;
        }
        while (m_at < size && !isSpace(m_bytes[m_at]) && m_bytes[m_at] != '>')
            value += m_bytes[m_at++];
        return true;
    }

    // The label after "charset=" in a content attribute ("text/html; charset=koi8-r").
    static QByteArray fromContent(QByteArrayView content)
    {
        qsizetype at = 0;
        for (;;) {
            qsizetype found = -1;
            for (qsizetype i = at; i + 7 <= content.size() && found < 0; ++i)
                if (startsWithCaseless(content.sliced(i), "charset"))
                    found = i;
            if (found < 0)
                return QByteArray();
            at = found + 7;
            while (at < content.size() && isSpace(content[at]))
                ++at;
            if (at >= content.size() || content[at] != '=')
                continue;
            ++at;
            while (at < content.size() && isSpace(content[at]))
                ++at;
            if (at >= content.size())
                return QByteArray();
            const char quote = content[at];
            if (quote == '"' || quote == '\'') {
                const qsizetype end = content.indexOf(quote, at + 1);
                return end < 0 ? QByteArray() : content.sliced(at + 1, end - at - 1).toByteArray();
            }
            qsizetype end = at;
            while (end < content.size() && !isSpace(content[end]) && content[end] != ';')
                ++end;
            return content.sliced(at, end - at).toByteArray();
        }
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

} // namespace

QByteArray forLabel(QByteArrayView label)
{
    qsizetype start = 0;
    qsizetype end = label.size();
    while (start < end && isSpace(label[start]))
        ++start;
    while (end > start && isSpace(label[end - 1]))
        --end;
    QByteArray wanted;
    for (qsizetype i = start; i < end; ++i) {
        // No label holds a blank, nor a NUL, which would end it here.
        if (isSpace(label[i]) || label[i] == '\0')
            return QByteArray();
        wanted += lower(label[i]);
    }
    if (wanted.isEmpty())
        return QByteArray();
    wanted += ' ';
    for (const Named& named : encodings) {
        // A whole label of the list: at its start or after a blank.
        for (const char* found = std::strstr(named.labels, wanted.constData()); found;
             found = std::strstr(found + 1, wanted.constData())) {
            if (found == named.labels || found[-1] == ' ')
                return QByteArray(named.encoding);
        }
    }
    return QByteArray();
}

Declaration declared(QByteArrayView bytes)
{
    return Prescan(bytes).run();
}

} // namespace HtmlEncoding
