#pragma once

#include <QString>
#include <QUrl>

// Links come from catalogue files that users swap, so they are outside input: only web and
// mail addresses are ever handed on, by the window to the desktop and by zlmr to other
// programs' files.
namespace AddressRule {

struct Check
{
    QUrl url;       // valid when the address may be opened
    QString reason; // why not, otherwise
};

// http, https, ftp and mailto pass; an address without a scheme is read as a browser's
// address bar reads it ("www.x.ru" is http). Paths, file: and every other scheme are refused,
// and so is a mailto: address with any field but to, cc, bcc, subject, body and in-reply-to.
Check check(const QString& address);

} // namespace AddressRule
