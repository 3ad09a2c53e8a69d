#include "platform/ResponseHead.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <climits>

namespace {

// A response head (status line and header fields) larger than this is no page to test; real
// ones stay far below it even with many cookies.
constexpr qsizetype maxHeadSize = 64 * 1024;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What a line of the network may show of itself in words: printable ASCII, not too much of it.
QByteArray printable(QByteArrayView value)
{
    constexpr qsizetype longest = 100;
    QByteArray text;
    for (const char c : value.first(std::min(value.size(), longest)))
        text += c >= 0x20 && c < 0x7f ? c : '?';
    return text;
}

// The error of a Proxy-Status field (RFC 9209): "cdn.example; error=dns_error, proxy.example"
// names each intermediary, the one nearest the client last; the last that names an error.
QByteArray proxyStatusError(QByteArrayView value)
{
    QByteArray error;
    for (const QByteArrayView member : QByteArray(value.toByteArray()).split(',')) {
        for (const QByteArrayView parameter : member.toByteArray().split(';')) {
            const QByteArrayView p = parameter.trimmed();
            if (p.startsWith("error="))
                error = p.sliced(6).trimmed().toByteArray();
        }
    }
    if (error.startsWith('"') && error.endsWith('"') && error.size() >= 2)
        error = error.sliced(1, error.size() - 2);
    return error;
}

} // namespace

void ResponseHead::reset()
{
    m_status = 0;
    m_bytes = 0;
    m_ended = false;
    m_redirect = false;
    m_location.clear();
    m_setCookies.clear();
    m_retryAfter.clear();
    m_proxyError.clear();
}

bool ResponseHead::take(QByteArrayView line)
{
    if (line.startsWith("HTTP/")) {
        // A new head: the real answer after "100 Continue" and the like.
        m_bytes = 0;
        m_location.clear();
        m_setCookies.clear();
        m_retryAfter.clear();
        m_proxyError.clear();
        const qsizetype blank = line.indexOf(' ');
        m_status = blank < 0 ? 0
                             : line.sliced(blank + 1)
                                   .first(std::min<qsizetype>(3, line.size() - blank - 1))
                                   .toInt();
    }
    m_bytes += line.size();
    if (m_bytes > maxHeadSize)
        return false;
    const QByteArrayView trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        if (m_status >= 200) {
            m_ended = true;
            m_redirect = isRedirectStatus(m_status) && !m_location.isEmpty();
        }
        return true;
    }
    const qsizetype colon = trimmed.indexOf(':');
    if (colon <= 0)
        return true;
    const QByteArrayView name = trimmed.first(colon).trimmed();
    const auto is = [&name](QByteArrayView field) {
        return name.compare(field, Qt::CaseInsensitive) == 0;
    };
    const auto value = [&] { return trimmed.sliced(colon + 1).trimmed().toByteArray(); };
    if (is("location"))
        m_location = value();
    else if (is("set-cookie"))
        m_setCookies.append(value());
    else if (is("retry-after"))
        m_retryAfter = value();
    else if (is("x-squid-error"))
        m_proxyError = printable(value());
    else if (is("proxy-status")) {
        if (const QByteArray error = proxyStatusError(value()); !error.isEmpty())
            m_proxyError = printable(error);
    }
    return true;
}

int ResponseHead::retryAfterSeconds() const
{
    if (m_retryAfter.isEmpty())
        return -1;
    // A number of seconds, or a date.
    bool ok = false;
    const qlonglong seconds = m_retryAfter.toLongLong(&ok);
    if (ok)
        return seconds < 0 ? -1 : int(std::min<qlonglong>(seconds, INT_MAX));
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(m_retryAfter), Qt::RFC2822Date);
    if (!at.isValid())
        return -1;
    return int(std::clamp<qint64>(QDateTime::currentDateTimeUtc().secsTo(at), 0, INT_MAX));
}
