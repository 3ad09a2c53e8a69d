#include "platform/ProxyChoice.h"

#include <QHostAddress>
#include <QList>

ProxyChoice ProxyChoice::fromEnvironment()
{
    const auto either = [](const char* first, const char* second) {
        QByteArray value = qgetenv(first);
        return value.isEmpty() && second ? qgetenv(second) : value;
    };
    const QByteArray all = either("all_proxy", "ALL_PROXY");
    ProxyChoice choice;
    choice.m_http = either("http_proxy", nullptr);
    if (choice.m_http.isEmpty())
        choice.m_http = all;
    choice.m_https = either("https_proxy", "HTTPS_PROXY");
    if (choice.m_https.isEmpty())
        choice.m_https = all;
    choice.m_http = choice.m_http.trimmed();
    choice.m_https = choice.m_https.trimmed();
    choice.m_noProxy = either("no_proxy", "NO_PROXY");
    return choice;
}

bool ProxyChoice::reachedDirectly(const QByteArray& noProxy, const QString& host)
{
    const QHostAddress address(host);
    const QString name = host.toLower();
    const QList<QByteArray> entries = noProxy.split(',');
    for (const QByteArray& raw : entries) {
        QString entry = QString::fromLatin1(raw.trimmed()).toLower();
        if (entry == u"*")
            return true;
        if (entry.isEmpty())
            continue;
        if (!address.isNull()) {
            if (entry.startsWith(u'[') && entry.endsWith(u']'))
                entry = entry.mid(1, entry.size() - 2);
            if (entry.contains(u'/')) {
                const auto subnet = QHostAddress::parseSubnet(entry);
                if (subnet.second >= 0 && address.isInSubnet(subnet))
                    return true;
            } else if (QHostAddress(entry) == address) {
                return true;
            }
            continue;
        }
        while (entry.startsWith(u'.'))
            entry.remove(0, 1);
        while (entry.endsWith(u'.'))
            entry.chop(1);
        if (!entry.isEmpty() && (name == entry || name.endsWith(u'.' + entry)))
            return true;
    }
    return false;
}
