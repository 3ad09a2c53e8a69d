#include "platform/PageFetch.h"

#include "platform/CurlMulti.h"
#include "platform/CurlTransfer.h"
#include "platform/RedirectTrail.h"

#include <QUrl>

#include <algorithm>

namespace {

// An http or https address in the encoded form (printable ASCII only) whose host is plain to
// see: it goes to curl as it is, without being parsed here first.
bool isPlainHttpAddress(const QString& address)
{
    qsizetype host = 0;
    if (address.startsWith(QLatin1String("http://")))
        host = 7;
    else if (address.startsWith(QLatin1String("https://")))
        host = 8;
    else
        return false;
    if (address.size() <= host || QStringView(u"/?#:@[").contains(address.at(host)))
        return false;
    return std::all_of(address.begin(), address.end(),
                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

} // namespace

QList<std::pair<CurlPageFetch::SocketWatching, const char*>> CurlPageFetch::socketWatchings()
{
    return {
#ifdef Q_OS_LINUX
        {SocketWatching::EpollSet, "epoll set"},
#endif
        {SocketWatching::Notifiers, "socket notifiers"},
    };
}

CurlPageFetch::CurlPageFetch() : CurlPageFetch(Setup()) {}

CurlPageFetch::CurlPageFetch(const Setup& setup)
    : m_multi(std::make_shared<CurlMulti>(setup.watching, setup.resolver.toUtf8()))
{
}

CurlPageFetch::~CurlPageFetch() = default;

std::unique_ptr<PageFetch::Transfer>
CurlPageFetch::start(const QString& address, const Options& options, Piece piece, Done done)
{
    auto transfer =
        std::make_unique<CurlTransfer>(m_multi, options, std::move(piece), std::move(done));
    // Only web pages are fetched: a mail address, a file path or a local file URL has no page
    // to test, and the run must not read local files.
    if (isPlainHttpAddress(address)) {
        transfer->fetch(address);
        return transfer;
    }
    const QUrl url(address);
    if (RedirectTrail::isWebAddress(url))
        transfer->fetch(url.toString(QUrl::FullyEncoded));
    else
        transfer->notWebAddress(address);
    return transfer;
}
