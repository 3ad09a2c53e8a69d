#include "platform/Charsets.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <climits>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace Charsets {

namespace {

// Bytes 0x80 to 0xFF of Windows-1251 (below them it is ASCII), as ICU decodes them.
constexpr char16_t upperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0 to 0xFF: А to я in alphabetical order, Ё and ё aside.
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F};

// The way back, the exact inverse of the table; 0 where Windows-1251 has no byte (0 itself
// is 0, which the callers tell apart).
const std::array<unsigned char, 65536>& windows1251Bytes()
{
    static const std::array<unsigned char, 65536> table = [] {
        std::array<unsigned char, 65536> bytes{};
        const auto& characters = windows1251();
        for (int byte = 0; byte < 256; ++byte)
            bytes[characters[byte]] = static_cast<unsigned char>(byte);
        return bytes;
    }();
    return table;
}

QByteArray lowered(QByteArrayView name)
{
    return name.trimmed().toByteArray().toLower();
}

// Names as the WHATWG encoding list and IANA give them, with the code page Windows decodes
// them by.
struct Named
{
    const char* name;
    unsigned codePage;
};
constexpr Named namedCodePages[] = {
    {"866", 866},
    {"csibm866", 866},
    {"ibm866", 866},
    {"iso-8859-2", 28592},
    {"iso8859-2", 28592},
    {"iso_8859-2", 28592},
    {"latin2", 28592},
    {"l2", 28592},
    {"iso-8859-3", 28593},
    {"iso8859-3", 28593},
    {"latin3", 28593},
    {"iso-8859-4", 28594},
    {"iso8859-4", 28594},
    {"latin4", 28594},
    {"iso-8859-5", 28595},
    {"iso8859-5", 28595},
    {"iso_8859-5", 28595},
    {"cyrillic", 28595},
    {"csisolatincyrillic", 28595},
    {"iso-8859-6", 28596},
    {"arabic", 28596},
    {"iso-8859-7", 28597},
    {"greek", 28597},
    {"iso-8859-8", 28598},
    {"hebrew", 28598},
    {"iso-8859-8-i", 38598},
    {"iso-8859-9", 28599},
    {"latin5", 28599},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605},
    {"iso8859-15", 28605},
    {"latin9", 28605},
    {"us-ascii", 20127},
    {"ascii", 20127},
    {"koi8-r", 20866},
    {"koi8_r", 20866},
    {"koi8", 20866},
    {"koi", 20866},
    {"cskoi8r", 20866},
    {"koi8-u", 21866},
    {"koi8-ru", 21866},
    {"macintosh", 10000},
    {"mac", 10000},
    {"x-mac-roman", 10000},
    {"x-mac-cyrillic", 10007},
    {"x-mac-ukrainian", 10007},
    {"dos-874", 874},
    {"tis-620", 874},
    {"iso-8859-11", 874},
    {"shift_jis", 932},
    {"shift-jis", 932},
    {"sjis", 932},
    {"ms_kanji", 932},
    {"windows-31j", 932},
    {"x-sjis", 932},
    {"euc-jp", 20932},
    {"iso-2022-jp", 50220},
    {"gbk", 936},
    {"gb2312", 936},
    {"x-gbk", 936},
    {"chinese", 936},
    {"gb18030", 54936},
    {"big5", 950},
    {"big5-hkscs", 950},
    {"x-x-big5", 950},
    {"euc-kr", 949},
    {"ks_c_5601-1987", 949},
    {"korean", 949},
};

// "cp1252", "windows-1252", "x-cp1252", "ibm850": the number after the prefix.
unsigned numberedCodePage(const QByteArray& name)
{
    for (const char* prefix : {"windows-", "x-cp", "cp", "ibm"}) {
        if (!name.startsWith(prefix))
            continue;
        const QByteArray digits = name.mid(qsizetype(std::strlen(prefix)));
        bool ok = false;
        const unsigned number = digits.toUInt(&ok);
        if (ok && !digits.isEmpty() && digits.front() != '+' && number > 0 && number < 65536)
            return number;
    }
    return 0;
}

#ifdef Q_OS_WIN

bool systemHas(unsigned codePage)
{
    return codePage != 0 && IsValidCodePage(codePage);
}

// Code pages that take no error flags at all (the ISO-2022 family, UTF-7, the symbol page).
bool takesNoFlags(unsigned codePage)
{
    return codePage == 42 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           codePage == 54936 || (codePage >= 57002 && codePage <= 57011) || codePage == 65000;
}

QString systemDecode(unsigned codePage, QByteArrayView bytes, bool& error)
{
    if (bytes.isEmpty())
        return QString();
    if (bytes.size() > INT_MAX) {
        error = true;
        return QString();
    }
    const int size = int(bytes.size());
    DWORD flags = takesNoFlags(codePage) ? 0 : MB_ERR_INVALID_CHARS;
    int length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (length == 0 && flags != 0) {
        // Not all of it is text in the code page: decoded anyway, the rest replaced.
        error = true;
        flags = 0;
        length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    }
    if (length <= 0) {
        error = true;
        return QString();
    }
    QString text(length, Qt::Uninitialized);
    if (MultiByteToWideChar(codePage, flags, bytes.data(), size,
                            reinterpret_cast<wchar_t*>(text.data()), length) != length) {
        error = true;
        return QString();
    }
    return text;
}

QByteArray systemEncode(unsigned codePage, QStringView text, bool& error)
{
    if (text.isEmpty())
        return QByteArray();
    if (text.size() > INT_MAX / 4) {
        error = true;
        return QByteArray();
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = int(text.size());
    // No "best fit": a character the code page lacks is "?", not a look-alike.
    const bool tellsDefault = !takesNoFlags(codePage) && codePage != CP_UTF8;
    const DWORD flags = tellsDefault ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(codePage, flags, wide, size, nullptr, 0, "?",
                                           tellsDefault ? &usedDefault : nullptr);
    if (length <= 0) {
        error = true;
        return QByteArray();
    }
    QByteArray bytes(length, Qt::Uninitialized);
    if (WideCharToMultiByte(codePage, flags, wide, size, bytes.data(), length, "?",
                            tellsDefault ? &usedDefault : nullptr) != length) {
        error = true;
        return QByteArray();
    }
    if (usedDefault)
        error = true;
    return bytes;
}

#else

// Elsewhere Qt's converters (with ICU) know every charset the system does.
bool systemHas(unsigned)
{
    return false;
}

QString systemDecode(unsigned, QByteArrayView, bool& error)
{
    error = true;
    return QString();
}

QByteArray systemEncode(unsigned, QStringView, bool& error)
{
    error = true;
    return QByteArray();
}

#endif

} // namespace

const std::array<char16_t, 256>& windows1251()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> characters{};
        for (int byte = 0; byte < 128; ++byte)
            characters[byte] = char16_t(byte);
        for (int byte = 128; byte < 256; ++byte)
            characters[byte] = upperHalf[byte - 128];
        return characters;
    }();
    return table;
}

bool isWindows1251(QByteArrayView name)
{
    const QByteArray n = lowered(name);
    return n == "windows-1251" || n == "cp1251" || n == "x-cp1251";
}

unsigned windowsCodePage(QByteArrayView name)
{
    const QByteArray n = lowered(name);
    for (const Named& named : namedCodePages) {
        if (n == named.name)
            return named.codePage;
    }
    return numberedCodePage(n);
}

Converter::Converter(QByteArrayView name, bool encodes) : m_name(lowered(name))
{
    const bool qtKnows = encodes ? QStringEncoder(m_name.constData()).isValid()
                                 : QStringDecoder(m_name.constData()).isValid();
    if (isWindows1251(m_name)) {
        m_kind = Kind::Windows1251;
    } else if (qtKnows) {
        m_kind = Kind::Qt;
    } else if (const unsigned codePage = windowsCodePage(m_name); systemHas(codePage)) {
        m_kind = Kind::CodePage;
        m_codePage = codePage;
    }
}

QString Decoder::operator()(QByteArrayView bytes)
{
    switch (m_kind) {
    case Kind::Unknown:
        m_error = true;
        return QString();
    case Kind::Windows1251: {
        // Every byte is a character.
        const auto& table = windows1251();
        QString text(bytes.size(), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (const char byte : bytes)
            *out++ = table[static_cast<unsigned char>(byte)];
        return text;
    }
    case Kind::Qt: {
        // A whole text: a character cut off at its end is an error, not one left for later.
        QStringDecoder decoder(m_name.constData(), QStringConverter::Flag::Stateless);
        QString text = decoder(bytes);
        m_error = m_error || decoder.hasError();
        return text;
    }
    case Kind::CodePage:
        return systemDecode(m_codePage, bytes, m_error);
    }
    return QString();
}

QByteArray Encoder::operator()(QStringView text)
{
    switch (m_kind) {
    case Kind::Unknown:
        m_error = true;
        return QByteArray();
    case Kind::Windows1251: {
        const auto& bytes = windows1251Bytes();
        QByteArray out(text.size(), Qt::Uninitialized);
        char* next = out.data();
        for (const QChar c : text) {
            const unsigned char byte = bytes[c.unicode()];
            if (byte == 0 && c.unicode() != 0) {
                m_error = true;
                *next++ = '?';
            } else {
                *next++ = static_cast<char>(byte);
            }
        }
        return out;
    }
    case Kind::Qt: {
        QStringEncoder encoder(m_name.constData(), QStringConverter::Flag::Stateless);
        QByteArray bytes = encoder(text);
        m_error = m_error || encoder.hasError();
        return bytes;
    }
    case Kind::CodePage:
        return systemEncode(m_codePage, text, m_error);
    }
    return QByteArray();
}

} // namespace Charsets
