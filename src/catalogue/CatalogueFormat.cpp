#include "catalogue/CatalogueFormat.h"

#include "platform/Charsets.h"

#include <array>
#include <cstring>
#include <utility>

namespace CatalogueFormat {

namespace {

// The 256 characters of the code page in byte order: a character is storable exactly when it
// is one of these (every byte has one, 0x98 included, so any file round-trips). The program's
// own table, the same on every system.
const std::array<char16_t, 256>& codePageCharacters()
{
    return Charsets::windows1251();
}

// The way back, the exact inverse of the table above; a character the code page lacks
// becomes "?" (the editing windows refuse such characters before they reach a catalogue).
const std::array<unsigned char, 65536>& codePageBytes()
{
    static const std::array<unsigned char, 65536> table = [] {
        std::array<unsigned char, 65536> result;
        result.fill('?');
        const auto& characters = codePageCharacters();
        for (int byte = 0; byte < 256; ++byte)
            result[characters[byte]] = static_cast<unsigned char>(byte);
        return result;
    }();
    return table;
}

bool storable(char32_t c)
{
    return c <= 0xFFFF && codePageCharacters()[codePageBytes()[c]] == c;
}

// Forms that no decomposition gives: letters of their own that are read as two or as a plain
// one, and the typographic signs that the code page holds in another shape.
struct WrittenOut
{
    char32_t character;
    const char16_t* form;
};
constexpr WrittenOut writtenOutForms[] = {
    {0x00DF, u"ss"},
    {0x1E9E, u"SS"},
    {0x00C6, u"AE"},
    {0x00E6, u"ae"},
    {0x0152, u"OE"},
    {0x0153, u"oe"},
    {0x00D8, u"O"},
    {0x00F8, u"o"},
    {0x0110, u"D"},
    {0x0111, u"d"},
    {0x00D0, u"D"},
    {0x00F0, u"d"},
    {0x0141, u"L"},
    {0x0142, u"l"},
    {0x0126, u"H"},
    {0x0127, u"h"},
    {0x0131, u"i"},
    {0x0138, u"k"},
    {0x00DE, u"TH"},
    {0x00FE, u"th"},
    {0x0166, u"T"},
    {0x0167, u"t"},
    // Hyphens and the minus sign; the figure dash and the horizontal bar.
    {0x2010, u"-"},
    {0x2011, u"-"},
    {0x2043, u"-"},
    {0x2212, u"-"},
    {0x2012, u"\u2013"},
    {0x2015, u"\u2014"},
    // Reversed quotes and primes to the code page's quotes; the fraction slash.
    {0x201B, u"\u2018"},
    {0x2032, u"\u2019"},
    {0x201F, u"\u201C"},
    {0x2033, u"\u201D"},
    {0x2044, u"/"}};

const char16_t* writtenOut(char32_t c)
{
    for (const WrittenOut& entry : writtenOutForms)
        if (entry.character == c)
            return entry.form;
    return nullptr;
}

void appendNearest(QString& out, char32_t c)
{
    if (const char16_t* form = writtenOut(c)) {
        out += QString::fromUtf16(form);
        return;
    }
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Other_Surrogate) {
        out += u'?'; // half of a pair: no character at all
        return;
    }
    // Zero-width spaces and joiners, direction marks, the byte order mark: nothing to see.
    if (category == QChar::Other_Format)
        return;
    if (category == QChar::Separator_Space) {
        out += u' ';
        return;
    }
    const char32_t one[1] = {c};
    const QString parts = QString::fromUcs4(one, 1).normalized(QString::NormalizationForm_KD);
    QString kept;
    bool whole = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        char32_t part = parts[i].unicode();
        if (parts[i].isHighSurrogate() && i + 1 < parts.size()) {
            part = QChar::surrogateToUcs4(parts[i], parts[i + 1]);
            ++i;
        }
        const QChar::Category partCategory = QChar::category(part);
        if (partCategory == QChar::Mark_NonSpacing || partCategory == QChar::Mark_Enclosing ||
            partCategory == QChar::Mark_SpacingCombining)
            continue;
        if (storable(part)) {
            kept += QChar(char16_t(part));
        } else if (const char16_t* form = writtenOut(part)) {
            kept += QString::fromUtf16(form);
        } else {
            whole = false;
            break;
        }
    }
    if (whole && !kept.isEmpty())
        out += kept;
    else
        out += u'?';
}

} // namespace

QString nearestForm(QStringView text)
{
    if (!firstUnstorable(text))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (storable(c)) {
            out += QChar(c);
            continue;
        }
        char32_t character = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            character = QChar::surrogateToUcs4(c, text[++i].unicode());
        appendNearest(out, character);
    }
    return out;
}

void appendEncoded(QByteArray& out, QStringView text)
{
    const auto& bytes = codePageBytes();
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* next = out.data() + at;
    for (const QChar c : text)
        *next++ = static_cast<char>(bytes[c.unicode()]);
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    appendEncoded(out, text);
    return out;
}

std::optional<char32_t> firstUnstorable(QStringView text)
{
    // Storable exactly when the way there and back leads to the same character: two lookups
    // a character, not a search of the table.
    const auto& characters = codePageCharacters();
    const auto& bytes = codePageBytes();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (characters[bytes[c]] == c)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(c, text[i + 1].unicode());
        return c;
    }
    return std::nullopt;
}

QString toOneLine(const QString& text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            result += u' ';
        } else if (c == u'\n') {
            result += u' ';
        } else {
            result += c;
        }
    }
    return result;
}

QString decode(QByteArrayView bytes)
{
    // A single-byte code page decodes byte by byte, and CR and LF are themselves there, so
    // each line is decoded straight into its own string: no decoded copy of the whole file
    // is ever made.
    const auto& table = codePageCharacters();
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char byte : bytes)
        *out++ = table[static_cast<unsigned char>(byte)];
    return text;
}

QByteArray withLinks(QByteArrayView bytes, const std::map<qsizetype, LinkChange>& changes,
                     std::vector<qsizetype>& changed)
{
    QByteArray out;
    out.reserve(bytes.size());
    qsizetype line = 0;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    while (start < size) {
        // The line, and its end as the reader cuts it: CR LF, a lone CR or a lone LF.
        qsizetype end = start;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < size)
            next += bytes[next] == '\r' && next + 1 < size && bytes[next + 1] == '\n' ? 2 : 1;
        const QByteArrayView text = bytes.sliced(start, end - start);
        // Line 0 is the title, then a link and a description for each entry.
        const auto change = line % 2 == 1 ? changes.find((line - 1) / 2) : changes.end();
        if (change != changes.end() && text == change->second.from) {
            out += change->second.to;
            changed.push_back(change->first);
        } else {
            out += text;
        }
        out += bytes.sliced(end, next - end);
        start = next;
        ++line;
    }
    return out;
}

Catalogue read(QByteArrayView bytes)
{
    Reader reader;
    reader.feed(bytes);
    return reader.finish();
}

LineSplitter::LineSplitter(Line line) : m_line(std::move(line)) {}

void LineSplitter::feed(QByteArrayView piece)
{
    const char* data = piece.data();
    const qsizetype size = piece.size();
    qsizetype start = 0;
    if (m_afterCR && size > 0) {
        m_afterCR = false;
        if (data[0] == '\n')
            start = 1;
    }
    // The next CR and the next LF, each looked for again only once passed: lines are found
    // at the speed of memchr, and a file without CRs is not searched through for one at
    // every line.
    const auto next = [data, size](char c, qsizetype from) {
        // An empty piece may have no data at all, which memchr must not be given.
        if (from >= size)
            return size;
        const void* found = std::memchr(data + from, c, std::size_t(size - from));
        return found ? qsizetype(static_cast<const char*>(found) - data) : size;
    };
    qsizetype cr = next('\r', start);
    qsizetype lf = next('\n', start);
    for (;;) {
        const qsizetype i = std::min(cr, lf);
        if (i >= size)
            break;
        if (m_partial.isEmpty()) {
            m_line(piece.sliced(start, i - start));
        } else {
            m_partial.append(piece.sliced(start, i - start));
            m_line(m_partial);
            m_partial.clear();
        }
        start = i + 1;
        if (i == cr) {
            if (i + 1 < size) {
                if (data[i + 1] == '\n')
                    start = i + 2;
            } else {
                m_afterCR = true;
            }
        }
        if (cr < start)
            cr = next('\r', start);
        if (lf < start)
            lf = next('\n', start);
    }
    if (start < size)
        m_partial.append(piece.sliced(start));
}

void LineSplitter::finish()
{
    if (!m_partial.isEmpty()) {
        m_line(m_partial);
        m_partial.clear();
    }
    m_afterCR = false;
}

Reader::Reader() : m_lines([this](QByteArrayView line) { takeLine(line); }) {}

void Reader::feed(QByteArrayView piece)
{
    m_lines.feed(piece);
}

Catalogue Reader::finish()
{
    m_lines.finish();
    m_lineNumber = 0;
    return std::exchange(m_catalogue, Catalogue());
}

void Reader::takeLine(QByteArrayView bytes)
{
    QString line = decode(bytes);
    ++m_lineNumber;
    if (m_lineNumber == 1)
        m_catalogue.title = std::move(line);
    else if (m_lineNumber % 2 == 0)
        m_catalogue.links.append(std::move(line));
    else
        m_catalogue.descriptions.append(std::move(line));
}

Writer::Writer(Sink sink) : m_sink(std::move(sink)) {}

void Writer::title(QByteArrayView title)
{
    line(title);
}

void Writer::entry(QByteArrayView link, QByteArrayView description)
{
    // An entry whose link is empty is left out together with its description.
    if (link.isEmpty())
        return;
    line(link);
    line(description);
}

void Writer::line(QByteArrayView value)
{
    m_sink(value);
    m_sink("\r\n");
}

QByteArray write(const QString& title, const QStringList& links, const QStringList& descriptions)
{
    // One byte a character: the size is known before a byte is written.
    qsizetype size = title.size() + 2;
    for (qsizetype i = 0; i < links.size(); ++i)
        size += links[i].size() + (i < descriptions.size() ? descriptions[i].size() : 0) + 4;
    QByteArray out;
    out.reserve(size);
    Writer writer([&out](QByteArrayView bytes) { out.append(bytes); });
    const auto value = [](const QString& text) { return encode(toOneLine(text)); };
    writer.title(value(title));
    for (qsizetype i = 0; i < links.size(); ++i)
        writer.entry(value(links[i]), value(i < descriptions.size() ? descriptions[i] : QString()));
    return out;
}

} // namespace CatalogueFormat
