#pragma once

#include <QString>

#include <optional>

class QMimeData;

// The link a drag from a browser carries, or the clipboard after a browser's "Copy link": the
// address, and the page's title where the data holds one (text/x-moz-url, or the HTML of the
// drag). Only web and mail addresses are taken; plain text counts only when it is one address
// on one line.
namespace DroppedLink {

struct Link
{
    QString address;
    // Empty where the data carries none.
    QString title;
};

std::optional<Link> read(const QMimeData& data);

} // namespace DroppedLink
