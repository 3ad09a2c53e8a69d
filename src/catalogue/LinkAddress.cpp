#include "catalogue/LinkAddress.h"

#include <QRegularExpression>

#include <string_view>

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

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// The value of a run of at most five digits.
int numberOf(QStringView digits)
{
    int value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - '0');
    return value;
}

// A host name of lower-case labels, or an IPv4 address in its usual four numbers: kept as it
// is by a parse. Anything else (upper case, ACE labels, short forms of addresses) is left to
// the parse.
bool isPlainHost(QStringView host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    int labels = 0;
    bool numeric = true;
    qsizetype lastLabel = 0;
    for (qsizetype start = 0; start <= host.size();) {
        qsizetype end = start;
        bool digits = true;
        for (; end < host.size() && host[end] != u'.'; ++end) {
            const char16_t c = host[end].unicode();
            if (!isDigit(c) && !(c >= 'a' && c <= 'z') && c != '-')
                return false;
            digits = digits && isDigit(c);
        }
        const QStringView label = host.sliced(start, end - start);
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-' ||
            label.startsWith(QLatin1String("xn--")))
            return false;
        numeric = numeric && digits && label.size() <= 3 &&
                  (label.size() == 1 || label.front() != u'0') && numberOf(label) <= 255;
        ++labels;
        lastLabel = start;
        start = end + 1;
    }
    // A name whose last label begins with a digit may be an address in a short form.
    return !isDigit(host[lastLabel].unicode()) || (numeric && labels == 4);
}

// Besides letters and digits, the characters a parse leaves as they are in a path, a query
// and a fragment.
bool isPlainMark(char16_t c)
{
    return std::u16string_view(u"-._~/?=&:+,;!$*'()").find(c) != std::u16string_view::npos;
}

// What may follow the host unchanged by a parse: a port, and a path, query and fragment of
// characters that stay as they are written.
bool isPlainRest(QStringView rest)
{
    if (!rest.isEmpty() && rest.front() == u':') {
        qsizetype end = 1;
        while (end < rest.size() && isDigit(rest[end].unicode()))
            ++end;
        const QStringView port = rest.sliced(1, end - 1);
        if (port.isEmpty() || port.size() > 5 || port.front() == u'0' || numberOf(port) > 65535)
            return false;
        rest = rest.sliced(end);
    }
    if (!rest.isEmpty() && rest.front() != u'/' && rest.front() != u'?' && rest.front() != u'#')
        return false;
    bool fragment = false;
    for (const QChar ch : rest) {
        const char16_t c = ch.unicode();
        if (c == '#') {
            if (fragment)
                return false;
            fragment = true;
        } else if (!isDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') &&
                   !isPlainMark(c)) {
            return false;
        }
    }
    return true;
}

Unexpected<QString> refuse(const QString& reason)
{
    return Unexpected{reason};
}

} // namespace

Result<Reading> read(const QString& link)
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

std::optional<WebPage> plainWebPage(const QString& link)
{
    qsizetype start = 0;
    if (link.startsWith(QLatin1String("http://")))
        start = 7;
    else if (link.startsWith(QLatin1String("https://")))
        start = 8;
    else
        return std::nullopt;
    qsizetype end = start;
    for (; end < link.size(); ++end) {
        const char16_t c = link[end].unicode();
        if (c == ':' || c == '/' || c == '?' || c == '#')
            break;
    }
    const QStringView host = QStringView(link).sliced(start, end - start);
    if (!isPlainHost(host) || !isPlainRest(QStringView(link).sliced(end)))
        return std::nullopt;
    return WebPage{link, host.toString()};
}

QString movedLink(const QString& link, const QString& address)
{
    const qsizetype fragment = link.indexOf(u'#');
    if (fragment < 0 || address.contains(u'#'))
        return address;
    return address + link.sliced(fragment);
}

} // namespace LinkAddress
