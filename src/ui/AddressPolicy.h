#pragma once

#include <QString>
#include <QUrl>

class QWidget;
struct Services;

// Links come from catalogue files that users swap, so they are outside input: only web and
// mail addresses are ever handed to the desktop.
namespace AddressPolicy {

struct Check
{
    QUrl url;       // valid when the address may be opened
    QString reason; // why not, otherwise
};

// http, https, ftp and mailto pass; an address without a scheme is read as a browser's
// address bar reads it ("www.x.ru" is http), except "name@host" without a slash, which is a
// mail address. Paths, file: and every other scheme are refused. A mail address is read
// (addresses, then the fields to, cc, bcc, subject, body and in-reply-to) and the URL is built
// afresh from those parts; a fragment or any other field refuses it.
Check check(const QString& address);

// Opens address through the shell, or tells the user in a message box why it was not opened.
void open(Services& services, QWidget* parent, const QString& address);

} // namespace AddressPolicy
