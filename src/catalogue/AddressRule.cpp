#include "catalogue/AddressRule.h"

#include "catalogue/LinkAddress.h"

#include <QStringList>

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

Unexpected<QString> refuse(const QString& reason)
{
    return Unexpected{reason};
}

QString decoded(QStringView text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Whether an address (percent-decoded) can go to a mail program, and why not. A "?", "&" or
// "#" in it would start fields of its own in a mail program that decodes the address before it
// reads the fields, and a "%" would do so in one that decodes twice.
Result<void> mailable(const QString& address)
{
    if (address.isEmpty())
        return refuse(QStringLiteral("The mail address is empty."));
    for (const QChar c : address) {
        if (c == u'?' || c == u'&' || c == u'#' || c == u'%')
            return refuse(QStringLiteral("The mail address hides a \"%1\" in the address.").arg(c));
        if (c.category() == QChar::Other_Control)
            return refuse(QStringLiteral("The mail address holds a control character."));
    }
    return {};
}

// A mail address, the text after "mailto:", read and built afresh: the addresses, then the
// fields of an ordinary letter, each value percent-decoded and encoded again, so that no
// fragment, separator or encoding trick of the link reaches the mail program. Mail programs
// read more fields than these, and some attach the local file one names ("attach",
// "attachment", ...): a swapped catalogue must not be able to send the user's files away.
Result<QUrl> mail(const QString& text)
{
    if (text.contains(u'#'))
        return refuse(QStringLiteral("The mail address carries a fragment (\"#...\"), which "
                                     "no letter has."));
    const qsizetype question = text.indexOf(u'?');
    const QString addresses = question < 0 ? text : text.left(question);
    const QString query = question < 0 ? QString() : text.mid(question + 1);

    QByteArray rebuilt("mailto:");
    const auto addAddresses = [](const QString& list, QByteArray& into) -> Result<void> {
        bool first = true;
        for (const QString& address : list.split(u',')) {
            if (Result<void> fits = mailable(address); !fits)
                return fits;
            if (!first)
                into += ',';
            into += QUrl::toPercentEncoding(address, "@+");
            first = false;
        }
        return {};
    };
    if (Result<void> added = addAddresses(decoded(addresses), rebuilt); !added)
        return Unexpected{std::move(added).error()};

    QByteArray fields;
    for (const QString& item : query.split(u'&')) {
        if (item.isEmpty())
            continue; // "&&": no field at all
        const qsizetype equals = item.indexOf(u'=');
        const QString name =
            decoded(equals < 0 ? QStringView(item) : QStringView(item).left(equals));
        const QString value = equals < 0 ? QString() : decoded(QStringView(item).mid(equals + 1));
        const QString field = name.toLower();
        if (!mailFields().contains(field))
            return refuse(QStringLiteral("The mail address asks for the field \"%1\"; only "
                                         "%2 are passed on to the mail program.")
                              .arg(name, mailFields().join(QStringLiteral(", "))));
        QByteArray encodedValue;
        if (field == u"to" || field == u"cc" || field == u"bcc") {
            if (value.isEmpty())
                continue;
            if (Result<void> added = addAddresses(value, encodedValue); !added)
                return Unexpected{std::move(added).error()};
        } else {
            // Only the body may break lines: in any other field a line break would start a
            // header of the sender's choosing.
            for (const QChar c : value) {
                if (c.category() == QChar::Other_Control &&
                    !(field == u"body" && (c == u'\r' || c == u'\n' || c == u'\t')))
                    return refuse(QStringLiteral("The mail address puts a control character "
                                                 "into the field \"%1\".")
                                      .arg(name));
            }
            encodedValue = QUrl::toPercentEncoding(value, "@/");
        }
        fields += fields.isEmpty() ? "?" : "&";
        fields += field.toLatin1() + '=' + encodedValue;
    }
    rebuilt += fields;
    const QUrl url = QUrl::fromEncoded(rebuilt, QUrl::StrictMode);
    // What is built above always parses; should it not, the address is not opened.
    if (!url.isValid())
        return refuse(QString());
    return url;
}

} // namespace

bool readsAsMail(const LinkAddress::Reading& reading, QStringView link)
{
    // "name@host", no scheme and no path: somebody's mail address, not a page of that host.
    QStringView beforeFields = link.trimmed();
    for (const QChar end : {u'?', u'#'})
        if (const qsizetype at = beforeFields.indexOf(end); at >= 0)
            beforeFields = beforeFields.left(at);
    return reading.schemeAdded && beforeFields.contains(u'@') && !beforeFields.contains(u'/');
}

Result<QUrl> check(const QString& address)
{
    const QString text = address.trimmed();
    const QLatin1String mailto("mailto:");
    if (text.startsWith(mailto, Qt::CaseInsensitive))
        return mail(text.mid(mailto.size()));
    // Read as the test run reads it, so a link is tested as the page it opens.
    Result<LinkAddress::Reading> reading = LinkAddress::read(address);
    if (!reading)
        return Unexpected{std::move(reading).error()};
    if (readsAsMail(*reading, text))
        return mail(text);
    const QUrl& url = reading->url;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"ftp")
        return refuse(QStringLiteral("Only web and mail addresses (http, https, ftp, mailto) "
                                     "are opened; \"%1:\" is not one of them.")
                          .arg(url.scheme()));
    if (url.host().isEmpty())
        return refuse(QStringLiteral("The address names no host."));
    return url;
}

} // namespace AddressRule
