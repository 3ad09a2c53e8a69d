#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The character encodings an HTML document may declare, as HTML reads the declaration: only
// the encodings of the web's encoding table, each by the labels that table gives it (so
// "latin1" and "us-ascii" are windows-1252, "cp1251" is windows-1251), and none beside them.
// UTF-7, UTF-32 and the EBCDIC code pages are no encoding of HTML's, so a label naming them
// declares nothing. A document whose <meta> could be read at all is in no UTF-16 encoding, so
// a UTF-16 label stands for UTF-8, and x-user-defined for windows-1252.
namespace HtmlEncoding {

// An encoding that HTML never decodes (ISO-2022-KR, ISO-2022-CN, HZ): such text could hide
// markup from a reader that takes it for ASCII. A document that declares one holds nothing
// that can be read.
inline constexpr char replacement[] = "replacement";

// The encoding that label names, by its name in lower case ("windows-1251", "utf-8",
// "replacement"); empty when it names none that HTML knows. White space around the label and
// letter case do not count.
QByteArray forLabel(QByteArrayView label);

struct Declaration
{
    // The declared encoding, as forLabel names it, where it is meant for a document that a
    // <meta> could be read from (UTF-8 for UTF-16); empty when none is declared.
    QByteArray encoding;
    // The label as the document gives it, and where its <meta> tag starts in the bytes; or,
    // without an encoding, the first label that named none (empty when no label was given).
    QByteArray label;
    qsizetype at = -1;
};

// What the <meta> tags in bytes declare, read as HTML's prescan of a document reads them: a
// tag's charset attribute, or its content attribute's "charset=" where http-equiv is
// "Content-Type"; attributes in any order, quoted or not; comments and the attributes of
// other tags passed over. The first label that names an encoding wins: one that names none
// is passed over, as a browser passes it over.
Declaration declared(QByteArrayView bytes);

} // namespace HtmlEncoding
