#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The head of the response being read, taken line by line as curl hands it over: its status
// and the three fields a link test needs (the others are looked at, never copied), within a
// bound on its size.
class ResponseHead
{
public:
    // Forgets everything: a new request.
    void reset();
    // Takes the next line of the head, its line end included; false when the head has grown
    // beyond its bound, as no page to test has it.
    bool take(QByteArrayView line);

    int status() const { return m_status; }
    // The head of the final answer (after "100 Continue" and the like) has ended.
    bool ended() const { return m_ended; }
    // It ended as a redirect that names where to.
    bool isRedirect() const { return m_redirect; }
    const QByteArray& location() const { return m_location; }
    const QList<QByteArray>& setCookies() const { return m_setCookies; }
    // How long Retry-After asked to wait, in seconds; -1 when it had none (or none that reads
    // as a time).
    int retryAfterSeconds() const;
    // What a proxy that made the answer itself says of its error: squid's X-Squid-Error
    // ("ERR_DNS_FAIL 0"), or the error of a Proxy-Status field ("dns_error"); empty for none.
    // Printable ASCII only, cut short where long.
    const QByteArray& proxyError() const { return m_proxyError; }

private:
    int m_status = 0;
    qsizetype m_bytes = 0;
    bool m_ended = false;
    bool m_redirect = false;
    QByteArray m_location;
    QList<QByteArray> m_setCookies;
    QByteArray m_retryAfter;
    QByteArray m_proxyError;
};
