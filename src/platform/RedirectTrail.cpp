#include "platform/RedirectTrail.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QNetworkCookie>

#include <algorithm>

namespace {

// Redirects followed at most before a fetch counts as lost in them.
constexpr int maxRedirects = 20;

} // namespace

bool RedirectTrail::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

RedirectTrail::Step RedirectTrail::follow(const QUrl& from, const QByteArray& location,
                                          const QList<QByteArray>& setCookies)
{
    using Failure = PageFetch::Failure;
    // The first address is written down only now, with the cookies it was asked with (none):
    // most fetches are never redirected.
    if (m_visited.isEmpty())
        m_visited.append(visitOf(from));
    Step step;
    step.target = from.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode))
                      .adjusted(QUrl::RemoveFragment);
    if (!isWebAddress(step.target)) {
        step.failure = Failure::RedirectNotWeb;
        step.detail = step.target.scheme();
        return step;
    }
    if (from.scheme() == QLatin1String("https") && step.target.scheme() == QLatin1String("http")) {
        step.failure = Failure::RedirectLessSafe;
        return step;
    }
    keepCookies(from, setCookies);
    // The same address asked for again with the same cookies can only go round again.
    const QString visit = visitOf(step.target);
    if (m_visited.contains(visit)) {
        step.failure = Failure::RedirectLoop;
        return step;
    }
    m_visited.append(visit);
    if (++m_redirects > maxRedirects)
        step.failure = Failure::TooManyRedirects;
    return step;
}

void RedirectTrail::keepCookies(const QUrl& from, const QList<QByteArray>& setCookies)
{
    QMap<QByteArray, QByteArray>& jar = m_cookies[from.host()];
    for (const QByteArray& header : setCookies) {
        const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(header);
        for (const QNetworkCookie& cookie : cookies) {
            const QByteArray pair = cookie.name() + '=' + cookie.value();
            // Nothing of a cookie may end the line it is sent on.
            if (std::any_of(pair.begin(), pair.end(), [](char c) { return uchar(c) < 0x20; }))
                continue;
            const bool expired = cookie.expirationDate().isValid() &&
                                 cookie.expirationDate() <= QDateTime::currentDateTime();
            if (expired)
                jar.remove(cookie.name());
            else
                jar.insert(cookie.name(), cookie.value());
        }
    }
}

QByteArray RedirectTrail::cookieHeader(const QUrl& url) const
{
    const auto jar = m_cookies.constFind(url.host());
    if (jar == m_cookies.cend())
        return {};
    QByteArrayList pairs;
    for (auto cookie = jar->begin(); cookie != jar->end(); ++cookie)
        pairs.append(cookie.key() + '=' + cookie.value());
    return pairs.join("; ");
}

QString RedirectTrail::visitOf(const QUrl& url) const
{
    return url.adjusted(QUrl::RemoveFragment).toString() + u'\n' +
           QString::fromLatin1(cookieHeader(url));
}
