#include "catalogue/CatalogueFormat.h"

#include <QStringDecoder>
#include <QStringEncoder>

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

void appendLine(QString& out, const QString& value)
{
    if (value.contains(u'\r') || value.contains(u'\n'))
        out += toOneLine(value);
    else
        out += value;
    out += u"\r\n";
}

} // namespace

QString decode(QByteArrayView bytes)
{
    QStringDecoder decoder(codePage);
    return decoder(bytes);
}

QByteArray encode(QStringView text)
{
    QStringEncoder encoder(codePage);
    return encoder(text);
}

std::optional<char32_t> firstUnstorable(QStringView text)
{
    const auto& table = codePageCharacters();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (std::find(table.begin(), table.end(), c) != table.end())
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
    qsizetype estimate = title.size() + 2;
    for (const QString& link : links)
        estimate += link.size() + 64;
    QString out;
    out.reserve(estimate);
    appendLine(out, title);
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (links[i].isEmpty())
            continue;
        appendLine(out, links[i]);
        appendLine(out, i < descriptions.size() ? descriptions[i] : QString());
    }
    return encode(out);
}

} // namespace CatalogueFormat
