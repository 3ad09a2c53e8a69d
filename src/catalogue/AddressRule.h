#pragma once

#include "catalogue/LinkAddress.h"

#include <QString>
#include <QStringView>
#include <QUrl>

// Links come from catalogue files that users swap, so they are outside input: only web and
// mail addresses are ever handed on, by the window to the desktop and by zlmr to other
// programs' files.
namespace AddressRule {

// The address to open, or why the address may not be opened: http, https, ftp and mailto pass; an
// address without a scheme is read as a browser's address bar reads it ("www.x.ru" is http), except
// "name@host" without a slash, which is a mail address. Paths, file: and every other scheme are
// refused. A mail address is read (addresses, then the fields to, cc, bcc, subject, body and
// in-reply-to) and the URL is built afresh from those parts; a fragment or any other field refuses
// it.
Result<QUrl> check(const QString& address);

// Whether a link, read as LinkAddress reads it, is a scheme-less mail address ("name@host"
// with no path), which the window opens as mail and the test run does not fetch.
bool readsAsMail(const LinkAddress::Reading& reading, QStringView link);

} // namespace AddressRule
