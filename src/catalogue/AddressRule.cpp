#include "catalogue/AddressRule.h"

#include "catalogue/LinkAddress.h"

#include <QStringList>
#include <QUrlQuery>

namespace AddressRule {

namespace {

// The header fields of a mailto: address that are handed on, in lower case.
const QStringList& mailFields()
{
    static const QStringList fields{QStringLiteral("to"),   QStringLiteral("cc"),
                                    QStringLiteral("bcc"),  QStringLiteral("subject"),
                                    QStringLiteral("body"), QStringLiteral("in-reply-to")};
    return fields;
}

Check refuse(const QString& reason)
{
    return Check{QUrl(), reason};
}

} // namespace

Check check(const QString& address)
{
    // Read as the test run reads it, so a link is tested as the page it opens.
    const LinkAddress::Reading reading = LinkAddress::read(address);
    if (!reading.url.isValid())
        return refuse(reading.reason);
    const QUrl& url = reading.url;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto") {
        if (url.path().isEmpty())
            return refuse(QStringLiteral("The mail address is empty."));
        // Mail programs read more fields than these, some of them attach the local file they
        // name ("attach", "attachment", ...): a swapped catalogue must not be able to send the
        // user's files away, so only the fields of an ordinary letter are passed on. A "?"
        // hidden in the address, encoded, would start fields of its own once a mail program
        // decodes it.
        if (url.path(QUrl::FullyDecoded).contains(u'?'))
            return refuse(QStringLiteral("The mail address hides a \"?\" in the address."));
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        for (const auto& [name, value] : items) {
            if (name.isEmpty() && value.isEmpty())
                continue; // "&&": no field at all
            if (!mailFields().contains(name.toLower()))
                return refuse(QStringLiteral("The mail address asks for the field \"%1\"; only "
                                             "%2 are passed on to the mail program.")
                                  .arg(name, mailFields().join(QStringLiteral(", "))));
        }
        return Check{url, QString()};
    }
    if (scheme != u"http" && scheme != u"https" && scheme != u"ftp")
        return refuse(QStringLiteral("Only web and mail addresses (http, https, ftp, mailto) "
                                     "are opened; \"%1:\" is not one of them.")
                          .arg(url.scheme()));
    if (url.host().isEmpty())
        return refuse(QStringLiteral("The address names no host."));
    return Check{url, QString()};
}

} // namespace AddressRule
