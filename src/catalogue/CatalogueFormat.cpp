#include "catalogue/CatalogueFormat.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <utility>

namespace CatalogueFormat {

namespace {

constexpr auto codePage = "windows-1251";

// The 256 characters of the code page in byte order, as Qt's codec decodes them: a character
// is storable exactly when it is one of these (every byte has one, 0x98 included, so any file
// round-trips).
const std::array<char16_t, 256>& codePageCharacters()
{
    static const std::array<char16_t, 256> table = [] {
        QByteArray bytes(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            bytes[i] = char(i);
        QStringDecoder decoder(codePage);
        const QString chars = decoder(bytes);
        std::array<char16_t, 256> result{};
        for (int i = 0; i < 256 && i < chars.size(); ++i)
            result[i] = chars[i].unicode();
        return result;
    }();
    return table;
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

void appendEncoded(QByteArray& out, QStringView text)
{
    const auto& bytes = codePageBytes();
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* next = out.data() + at;
    for (const QChar c : text)
        *next++ = static_cast<char>(bytes[c.unicode()]);
}

void appendLine(QByteArray& out, const QString& value)
{
    if (value.contains(u'\r') || value.contains(u'\n'))
        appendEncoded(out, toOneLine(value));
    else
        appendEncoded(out, value);
    out += "\r\n";
}

} // namespace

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

Catalogue read(QByteArrayView bytes)
{
    Reader reader;
    reader.feed(bytes);
    return reader.finish();
}

Reader::Reader() = default;

void Reader::feed(QByteArrayView piece)
{
    const auto* data = reinterpret_cast<const unsigned char*>(piece.data());
    const qsizetype size = piece.size();
    qsizetype start = 0;
    if (m_afterCR && size > 0) {
        m_afterCR = false;
        if (data[0] == '\n')
            start = 1;
    }
    for (qsizetype i = start; i < size; ++i) {
        const unsigned char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        if (m_partial.isEmpty()) {
            takeLine(piece.sliced(start, i - start));
        } else {
            m_partial.append(piece.sliced(start, i - start));
            takeLine(m_partial);
            m_partial.clear();
        }
        if (c == '\r') {
            if (i + 1 < size) {
                if (data[i + 1] == '\n')
                    ++i;
            } else {
                m_afterCR = true;
            }
        }
        start = i + 1;
    }
    if (start < size)
        m_partial.append(piece.sliced(start));
}

Catalogue Reader::finish()
{
    if (!m_partial.isEmpty()) {
        takeLine(m_partial);
        m_partial.clear();
    }
    m_afterCR = false;
    m_lineNumber = 0;
    return std::exchange(m_catalogue, Catalogue());
}

void Reader::takeLine(QByteArrayView bytes)
{
    // A single-byte code page decodes byte by byte, and CR and LF are themselves there, so
    // each line is decoded straight into its own string: no decoded copy of the whole file
    // is ever made.
    const auto& table = codePageCharacters();
    QString line(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(line.data());
    for (const char byte : bytes)
        *out++ = table[static_cast<unsigned char>(byte)];
    ++m_lineNumber;
    if (m_lineNumber == 1)
        m_catalogue.title = std::move(line);
    else if (m_lineNumber % 2 == 0)
        m_catalogue.links.append(std::move(line));
    else
        m_catalogue.descriptions.append(std::move(line));
}

QByteArray write(const QString& title, const QStringList& links, const QStringList& descriptions)
{
    // One byte a character: the size is known before a byte is written.
    qsizetype size = title.size() + 2;
    for (qsizetype i = 0; i < links.size(); ++i)
        size += links[i].size() + (i < descriptions.size() ? descriptions[i].size() : 0) + 4;
    QByteArray out;
    out.reserve(size);
    appendLine(out, title);
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (links[i].isEmpty())
            continue;
        appendLine(out, links[i]);
        appendLine(out, i < descriptions.size() ? descriptions[i] : QString());
    }
    return out;
}

} // namespace CatalogueFormat
