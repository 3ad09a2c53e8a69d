#pragma once

#include "Result.h"

#include <QString>
#include <QUrl>

#include <optional>

// The address a catalogue's link stands for, read as a browser's address bar reads what is
// typed into it: "www.example.ru" and "example.ru/page" are http addresses. Opening a link and
// testing it both read it this way, so a link is tested as the page a double-click opens.
namespace LinkAddress {

struct Reading
{
    // Valid: the link reads as an address (of any scheme).
    QUrl url;
    // The link had no scheme and "http://" was put in front of it.
    bool schemeAdded = false;
};

// Why the link is no address, when it is none.
Result<Reading> read(const QString& link);

// An http or https page as read() reads it: its address in the encoded form and its host.
struct WebPage
{
    QString address;
    QString host;
};

// The page of a link that is already written as read() would give it back: a lower-case
// scheme and host, and nothing that a parse would encode or change. Most links are; they are
// taken as they are, without a parse. Empty for every other link, which read() reads.
std::optional<WebPage> plainWebPage(const QString& link);

// The link that takes the place of one that moved for good to address: the new address, with
// the link's own fragment ("#part") where the new address has none, as a browser keeps it
// across a redirect.
QString movedLink(const QString& link, const QString& address);

} // namespace LinkAddress
