#include "platform/FetchLog.h"

#include "platform/CurlError.h"

#include <QStringList>

Q_LOGGING_CATEGORY(lcFetch, FetchLog::categoryName, QtInfoMsg)

namespace {

QString milliseconds(curl_off_t microseconds)
{
    return QString::number(double(microseconds) / 1000.0, 'f', 1) + QLatin1String(" ms");
}

QString protocolOf(long httpVersion)
{
    switch (httpVersion) {
    case CURL_HTTP_VERSION_1_0:
        return QStringLiteral("HTTP/1.0");
    case CURL_HTTP_VERSION_1_1:
        return QStringLiteral("HTTP/1.1");
    case CURL_HTTP_VERSION_2_0:
        return QStringLiteral("HTTP/2");
    case CURL_HTTP_VERSION_3:
        return QStringLiteral("HTTP/3");
    default:
        return QString();
    }
}

} // namespace

namespace FetchLog {

void failed(const CurlError& error)
{
    if (!error.isNull())
        qCDebug(lcFetch).noquote() << error.text();
}

void note(const QString& text)
{
    qCDebug(lcFetch).noquote() << text;
}

void event(quint64 fetch, const QString& text)
{
    qCDebug(lcFetch).noquote() << QStringLiteral("#%1 %2").arg(fetch).arg(text);
}

void answer(quint64 fetch, CURL* easy, int status, const QString& curlWords)
{
    const auto info = [easy](const char* call, CURLINFO what, auto& value) {
        failed(CurlError::of(call, curl_easy_getinfo(easy, what, &value)));
    };
    long version = 0;
    long connects = 0;
    long localPort = 0;
    curl_off_t lookup = 0;
    curl_off_t connect = 0;
    curl_off_t tls = 0;
    curl_off_t firstByte = 0;
    curl_off_t total = 0;
    info("curl_easy_getinfo(CURLINFO_HTTP_VERSION)", CURLINFO_HTTP_VERSION, version);
    info("curl_easy_getinfo(CURLINFO_NUM_CONNECTS)", CURLINFO_NUM_CONNECTS, connects);
    info("curl_easy_getinfo(CURLINFO_LOCAL_PORT)", CURLINFO_LOCAL_PORT, localPort);
    info("curl_easy_getinfo(CURLINFO_NAMELOOKUP_TIME_T)", CURLINFO_NAMELOOKUP_TIME_T, lookup);
    info("curl_easy_getinfo(CURLINFO_CONNECT_TIME_T)", CURLINFO_CONNECT_TIME_T, connect);
    info("curl_easy_getinfo(CURLINFO_APPCONNECT_TIME_T)", CURLINFO_APPCONNECT_TIME_T, tls);
    info("curl_easy_getinfo(CURLINFO_STARTTRANSFER_TIME_T)", CURLINFO_STARTTRANSFER_TIME_T,
         firstByte);
    info("curl_easy_getinfo(CURLINFO_TOTAL_TIME_T)", CURLINFO_TOTAL_TIME_T, total);
    QStringList parts;
    parts << (status > 0 ? QLatin1String("answer ") + QString::number(status)
                         : QStringLiteral("no answer"));
    if (const QString protocol = protocolOf(version); !protocol.isEmpty())
        parts << protocol;
    // A connection that was neither made nor reused has no port of ours.
    parts << (connects > 0    ? QStringLiteral("new connection")
              : localPort > 0 ? QStringLiteral("reused connection")
                              : QStringLiteral("no connection"));
    parts << QLatin1String("look-up ") + milliseconds(lookup)
          << QLatin1String("connect ") + milliseconds(connect)
          << QLatin1String("TLS ") + milliseconds(tls)
          << QLatin1String("first byte ") + milliseconds(firstByte)
          << QLatin1String("total ") + milliseconds(total);
    QString text = parts.join(QLatin1String(", "));
    if (!curlWords.isEmpty())
        text += QLatin1String("; curl: ") + curlWords;
    event(fetch, text);
}

QString printable(QStringView address)
{
    // Enough to tell one link from another; a line of megabytes tells nobody anything.
    constexpr qsizetype longest = 2'000;
    // The credentials end the authority's first part, which follows the scheme's "//" (a
    // proxy may name none) and ends at the path, the query or the fragment.
    const qsizetype slashes = address.indexOf(u"//");
    const qsizetype begin = slashes < 0 ? 0 : slashes + 2;
    qsizetype end = begin;
    while (end < address.size() && !QStringView(u"/?#").contains(address.at(end)))
        ++end;
    const qsizetype at = address.first(end).lastIndexOf(u'@');
    QString text;
    if (at < begin) {
        text = address.toString();
    } else {
        text = address.first(begin).toString();
        text += QLatin1String("***");
        text += address.sliced(at);
    }
    if (text.size() > longest)
        text = text.first(longest) + QStringLiteral("… (%1 characters)").arg(text.size());
    return text;
}

QString nameOf(PageFetch::Failure failure)
{
    using Failure = PageFetch::Failure;
    switch (failure) {
    case Failure::None:
        return QStringLiteral("no reason");
    case Failure::NoWebAddress:
        return QStringLiteral("no web address");
    case Failure::HostNotFound:
        return QStringLiteral("host not found");
    case Failure::Refused:
        return QStringLiteral("connection refused");
    case Failure::Broken:
        return QStringLiteral("connection broken before the page was whole");
    case Failure::TimedOut:
        return QStringLiteral("timed out");
    case Failure::Tls:
        return QStringLiteral("TLS");
    case Failure::Proxy:
        return QStringLiteral("proxy");
    case Failure::Network:
        return QStringLiteral("network");
    case Failure::HeadTooLarge:
        return QStringLiteral("response head beyond all bounds");
    case Failure::BadResponse:
        return QStringLiteral("no HTTP response");
    case Failure::RedirectLoop:
        return QStringLiteral("redirect loop");
    case Failure::TooManyRedirects:
        return QStringLiteral("too many redirects");
    case Failure::RedirectNotWeb:
        return QStringLiteral("redirect to no web address");
    case Failure::RedirectLessSafe:
        return QStringLiteral("redirect from https to http");
    }
    return QStringLiteral("failure %1").arg(int(failure));
}

} // namespace FetchLog
