#include "catalogue/LinkAddress.h"

#include <QRegularExpression>

namespace LinkAddress {

namespace {

bool hasScheme(const QString& address)
{
    // Most links, and every link of a test run, begin so: no pattern is needed for them.
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return true;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    // "www.x.ru:8080/p" and "localhost:8080" are a host and a port, as an address bar reads
    // them, not a scheme.
    static const QRegularExpression hostAndPort(
        QStringLiteral("^[A-Za-z0-9.\\-]+:[0-9]+([/?#].*)?$"));
    return scheme.match(address).hasMatch() && !hostAndPort.match(address).hasMatch();
}

Reading refuse(const QString& reason)
{
    Reading reading;
    reading.reason = reason;
    return reading;
}

} // namespace

Reading read(const QString& link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return refuse(QStringLiteral("The link is empty."));

    Reading reading;
    QString text = trimmed;
    if (!hasScheme(text)) {
        // No scheme: a host name such as www.x.ru, never a local path.
        if (text.startsWith(u'/') || text.startsWith(u'\\') || text.startsWith(u'.') ||
            text.startsWith(u'~'))
            return refuse(QStringLiteral("It is a local path, not a web or mail address."));
        text.prepend(QStringLiteral("http://"));
        reading.schemeAdded = true;
    }
    reading.url = QUrl(text, QUrl::TolerantMode);
    if (!reading.url.isValid())
        return refuse(QStringLiteral("It is not a valid address."));
    return reading;
}

} // namespace LinkAddress
