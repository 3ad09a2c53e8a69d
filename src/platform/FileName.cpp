#include "platform/FileName.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace FileName {

namespace {

// A byte that is no part of UTF-8 is held as this plus the byte (0x80 to 0xFF: U+DC80 to
// U+DCFF, lone low surrogates, which UTF-8 never decodes to).
constexpr char16_t escapeBase = 0xDC00;

bool isEscape(char16_t c)
{
    return c >= escapeBase + 0x80 && c <= escapeBase + 0xFF;
}

bool holdsEscape(QStringView text)
{
    for (const QChar c : text)
        if (isEscape(c.unicode()))
            return true;
    return false;
}

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at bytes[at], and its character; 0 when none
// starts there (no overlong form, no surrogate, nothing past U+10FFFF).
int sequence(QByteArrayView bytes, qsizetype at, char32_t& character)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const qsizetype left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || byte(1) < low || byte(1) > high)
        return 0;
    char32_t c = lead & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) {
        if (!continuation(byte(i)))
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    character = c;
    return length;
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

QString fromNative(QByteArrayView bytes)
{
    if (bytes.isValidUtf8()) {
        QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() == bytes)
            return text;
    }
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t c = 0;
        const int length = sequence(bytes, at, c);
        if (length == 0) {
            text += QChar(char16_t(escapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        text += QChar::fromUcs4(c);
        at += length;
    }
    return text;
}

QByteArray toNative(QStringView path)
{
    if (!holdsEscape(path))
        return path.toUtf8();
    QByteArray bytes;
    bytes.reserve(path.size() * 2);
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        if (isEscape(c)) {
            bytes += char(c - escapeBase);
        } else if (QChar::isHighSurrogate(c) && i + 1 < path.size() &&
                   QChar::isLowSurrogate(path[i + 1].unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(c, path[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            appendUtf8(bytes, QChar::ReplacementCharacter);
        } else {
            appendUtf8(bytes, c);
        }
    }
    return bytes;
}

QString shown(QStringView path)
{
    if (!holdsEscape(path))
        return path.toString();
    QString text;
    text.reserve(path.size());
    qsizetype start = 0;
    while (start <= path.size()) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = path.size();
        const QStringView part = path.sliced(start, end - start);
        if (holdsEscape(part)) {
            QStringDecoder windows1251("windows-1251");
            // Without the code page, the bytes show as what they are not: no text.
            text += windows1251.isValid() ? windows1251(toNative(part))
                                          : QString::fromUtf8(toNative(part));
        } else {
            text += part;
        }
        if (end < path.size())
            text += u'/';
        start = end + 1;
    }
    return text;
}

std::filesystem::path systemPath(QStringView path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(
        std::wstring(reinterpret_cast<const wchar_t*>(path.utf16()), size_t(path.size())));
#else
    return std::filesystem::path(toNative(path).toStdString());
#endif
}

QStringList arguments(int argc, char* argv[])
{
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::arguments().mid(1);
#else
    QStringList text;
    for (int i = 1; i < argc; ++i)
        text.append(fromNative(argv[i]));
    return text;
#endif
}

} // namespace FileName
