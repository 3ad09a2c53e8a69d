#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>

// Text in the charsets that files declare ("windows-1251", "koi8-r", "cp866", "utf-8"), by
// name, alike on every system. Windows-1251, the catalogues' own, comes from the program's own
// table everywhere; the others from Qt's own converters (UTF-8, UTF-16, Latin-1) and then the
// system's: ICU where Qt has it, Windows' code pages on Windows, which Qt has no ICU for.
namespace Charsets {

// The 256 characters of Windows-1251 in byte order. Every byte has one (0x98, which the code
// page leaves unassigned, is U+0098), so any file comes back byte for byte.
const std::array<char16_t, 256>& windows1251();

// Whether name is one of Windows-1251's ("windows-1251", "cp1251", "x-cp1251"), case aside.
bool isWindows1251(QByteArrayView name);

// The Windows code page of a charset name as documents give it, case aside ("koi8-r" 20866,
// "ibm866" 866, "iso-8859-5" 28595, "shift_jis" 932); 0 for a name it has none for.
unsigned windowsCodePage(QByteArrayView name);

// What a decoder and an encoder share: the charset as named, and what converts it.
class Converter
{
public:
    // Invalid for a charset not known here.
    bool isValid() const { return m_kind != Kind::Unknown; }
    // Something could not be converted since this was made.
    bool hasError() const { return m_error; }

protected:
    enum class Kind { Unknown, Windows1251, Qt, CodePage };
    Converter(QByteArrayView name, bool encodes);

    Kind m_kind = Kind::Unknown;
    QByteArray m_name;
    unsigned m_codePage = 0;
    bool m_error = false;
};

// Decodes whole texts in one charset, as a QStringDecoder does; bytes that are no text in it
// make hasError() true and come out as the charset's replacement.
class Decoder final : public Converter
{
public:
    explicit Decoder(QByteArrayView name) : Converter(name, false) {}
    QString operator()(QByteArrayView bytes);
};

// Encodes whole texts into one charset; a character the charset lacks makes hasError() true
// and comes out as its stand-in ("?" in Windows-1251 and Windows' code pages; ICU may use
// another, such as SUB).
class Encoder final : public Converter
{
public:
    explicit Encoder(QByteArrayView name) : Converter(name, true) {}
    QByteArray operator()(QStringView text);
};

} // namespace Charsets
