#pragma once

#include <QByteArray>
#include <QString>

// The proxy a fetch goes through, as the environment names it the way curl and other tools on
// the system read it: each scheme's own variable in lower case, for https in upper case too
// (HTTP_PROXY is not read: a web server's CGI environment sets it from a request header), then
// all_proxy or ALL_PROXY; no_proxy or NO_PROXY names the hosts reached directly. The choice is
// made here and handed to curl, so that a failure can be told to be the proxy's.
class ProxyChoice
{
public:
    // What the environment names now.
    static ProxyChoice fromEnvironment();

    // The proxy for an http (or https) address, empty for none. host: the host's name, asked
    // for only where a proxy is set (finding it means parsing the address).
    template <typename Host> QByteArray proxyFor(bool https, const Host& host) const
    {
        const QByteArray& proxy = https ? m_https : m_http;
        if (proxy.isEmpty() || reachedDirectly(m_noProxy, host()))
            return {};
        return proxy;
    }

    // Whether no_proxy (a list such as "localhost, .intranet.example, 10.0.0.0/8") names host:
    // the host itself, a domain it lies in, an address or a network it belongs to, or "*".
    static bool reachedDirectly(const QByteArray& noProxy, const QString& host);

private:
    QByteArray m_http;
    QByteArray m_https;
    QByteArray m_noProxy;
};
