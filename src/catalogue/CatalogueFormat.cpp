#include "catalogue/CatalogueFormat.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>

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
    // A single-byte code page decodes byte by byte, and CR and LF are themselves there, so
    // lines are cut from the bytes and each decoded straight into its own string: no decoded
    // copy of the whole file is ever made.
    const auto& table = codePageCharacters();
    Catalogue catalogue;
    // About 80 bytes an entry; a close guess saves most of the list regrowth.
    catalogue.links.reserve(bytes.size() / 80 + 1);
    catalogue.descriptions.reserve(bytes.size() / 80 + 1);

    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype lineNumber = 0;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        ++lineNumber;
        QString line(end - start, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(line.data());
        for (qsizetype i = start; i < end; ++i)
            *out++ = table[data[i]];
        if (lineNumber == 1)
            catalogue.title = std::move(line);
        else if (lineNumber % 2 == 0)
            catalogue.links.append(std::move(line));
        else
            catalogue.descriptions.append(std::move(line));
    };
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        take(i);
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        take(size);
    return catalogue;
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
