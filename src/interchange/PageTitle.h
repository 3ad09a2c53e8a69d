#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The title of a web page, as a description of the link that leads to it: read from the head
// of the page alone, in the charset the page declares, with its character references resolved
// and its white space folded, and no longer than a description needs.
namespace PageTitle {

// The longest title kept, in characters; a longer one is cut at a word, an ellipsis after it.
inline constexpr qsizetype longest = 300;
// How much of a page is read for its title at most. A title stands in the head, which comes
// first; a page whose head is longer than this gives none.
inline constexpr qsizetype headBytes = 256 * 1024;

// text as one line of at most longest characters: control characters and runs of white space
// made one blank each, none at either end, and a cut, if any, at a word with "…" after it.
QString tidy(QStringView text);

// The title of a page whose first bytes are head, or empty when it has none there: the first
// <title> element of the head (not one in a comment, a script or a style, nor after <body>),
// decoded by the byte order mark, else the charset a <meta> declares as the HTML standard reads
// one, else as UTF-8 where the bytes are UTF-8 and as Windows-1251 where they are not; then
// tidied.
QString read(QByteArrayView head);

// Takes a page as it streams in and keeps no more of it than its title needs.
class Reader
{
public:
    // Takes the next piece; false once no more is needed: the title has ended, the body has
    // begun, or headBytes have been read.
    bool feed(QByteArrayView piece);
    QString title() const { return read(m_head); }

private:
    QByteArray m_head;
    bool m_done = false;
};

} // namespace PageTitle
