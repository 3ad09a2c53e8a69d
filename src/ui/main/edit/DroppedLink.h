#pragma once

#include <QString>

#include <optional>

class QMimeData;

// The link a drag from a browser carries, or the clipboard after a browser's "Copy link": the
// address, and the page's title where the data holds one (text/x-moz-url, _NETSCAPE_URL, or
// the HTML of the drag). Only web and mail addresses are taken; plain text counts only when it
// is one address on one line.
namespace DroppedLink {

// The longest link taken, in characters. Browsers stop near 2 MB; a line edit showing a link
// of 100 MB would take a minute and gigabytes. A longer one is refused, and told of.
inline constexpr qsizetype longestLink = 64 * 1024;

struct Link
{
    QString address;
    // Empty where the data carries none.
    QString title;
};

struct Reading
{
    std::optional<Link> link;
    // The length in characters of a link refused as longer than longestLink; 0 when none was.
    qsizetype refusedLength = 0;

    // A link, or one refused for its length: the drag is taken either way.
    bool found() const { return link || refusedLength > 0; }
};

// Each form is looked at in bytes, and its length judged, before anything of it is decoded or
// parsed: a link of a hundred megabytes costs no more than reading it from the clipboard.
Reading read(const QMimeData& data);

} // namespace DroppedLink
