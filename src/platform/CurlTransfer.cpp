#include "platform/CurlTransfer.h"

#include "platform/CurlMulti.h"
#include "platform/FetchLog.h"

#include <QTimer>

#include <algorithm>
#include <utility>

// curl does the HTTP: keep-alive, HTTP/2, TLS with the system's certificate store, proxies,
// decompression. What stays ours is what a link test needs beyond a download: the time-outs
// (silence, and one deadline over all redirects), the byte cap counted on the decoded body, a
// bounded response head, and redirects followed by our rules (web addresses only, never https
// to http, loops caught with the cookies they set).

namespace {

// The body of a redirect is read this far, so that its connection can serve the next request;
// a longer one is cut off with its connection.
constexpr qint64 maxRedirectBody = 64 * 1024;

using Failure = PageFetch::Failure;

// Numbers the fetches of the log.
quint64 fetchesStarted = 0;

} // namespace

CurlTransfer::CurlTransfer(std::shared_ptr<CurlMulti> multi, const PageFetch::Options& options,
                           PageFetch::Piece piece, PageFetch::Done done)
    : m_multi(std::move(multi)), m_options(options), m_piece(std::move(piece)),
      m_done(std::move(done)), m_number(++fetchesStarted)
{
}

CurlTransfer::~CurlTransfer()
{
    if (m_done && m_requests > 0 && lcFetch().isDebugEnabled()) {
        logAnswer();
        FetchLog::event(m_number, QStringLiteral("stopped"));
    }
    drop();
}

void CurlTransfer::fetch(const QString& address)
{
    m_clock.start();
    m_address = address;
    if (const auto refusal = request())
        failSoon(refusal->why, refusal->detail);
}

void CurlTransfer::notWebAddress(const QString& address)
{
    m_address = address;
    failSoon(Failure::NoWebAddress);
}

void CurlTransfer::failSoon(Failure why, const QString& detail)
{
    m_receiver = std::make_unique<QObject>();
    QTimer::singleShot(0, m_receiver.get(), [this, why, detail] { fail(why, detail); });
}

void CurlTransfer::finished(CURLcode code)
{
    logAnswer();
    takeProtocol();
    // Asked of a proxy as an ordinary request, an http answer may be the proxy's own: the page
    // was never reached, and its link must not be marked by it.
    if (!m_proxy.isEmpty() && m_origin.isEmpty() && m_head.status() > 0) {
        if (const QString why = proxysOwnAnswer(m_head.status(), m_head.proxyError());
            !why.isEmpty()) {
            fail(Failure::Proxy, why);
            return;
        }
    }
    if (m_enough) {
        end(PageFetch::Outcome::Arrived);
        return;
    }
    if (m_headFailure != Failure::None) {
        fail(m_headFailure);
        return;
    }
    if (m_head.isRedirect() && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
        redirect();
        return;
    }
    if (code == CURLE_OK) {
        end(PageFetch::Outcome::Arrived);
        return;
    }
    const QString text = withoutCredentials(QString::fromLocal8Bit(m_error).trimmed());
    long connectCode = 0;
    FetchLog::failed(
        CurlError::of("curl_easy_getinfo(CURLINFO_HTTP_CONNECTCODE)",
                      curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &connectCode)));
    if (!m_proxy.isEmpty() && connectCode >= 300) {
        const QString why = proxysOwnAnswer(int(connectCode), QByteArray());
        fail(Failure::Proxy,
             why.isEmpty()
                 ? QStringLiteral("the proxy refused the tunnel (HTTP %1)").arg(connectCode)
                 : why);
        return;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        fail(Failure::HostNotFound);
        return;
    case CURLE_COULDNT_RESOLVE_PROXY:
        fail(Failure::Proxy, QStringLiteral("proxy host not found"));
        return;
    case CURLE_COULDNT_CONNECT:
        if (m_proxy.isEmpty())
            fail(Failure::Refused);
        else
            fail(Failure::Proxy, QStringLiteral("cannot connect to the proxy"));
        return;
    case CURLE_OPERATION_TIMEDOUT:
        timedOut(m_options.timeoutMs);
        return;
    case CURLE_SSL_CACERT_BADFILE:
        // A store read once for the run says itself which of its files it could not read.
        if (const Result<void> store = m_multi->storeState(m_options.caFile); !store) {
            fail(Failure::Tls, store.error());
            return;
        }
        fail(Failure::Tls, text);
        return;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        fail(Failure::Tls, text);
        return;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        if (!m_proxy.isEmpty() && connectCode == 0 && m_head.status() == 0)
            fail(Failure::Proxy, text);
        else
            fail(Failure::Broken);
        return;
    case CURLE_OUT_OF_MEMORY:
        // curl gives up on a header line beyond its own bound.
        if (!m_head.ended() && !m_bodyBegun) {
            fail(Failure::HeadTooLarge);
            return;
        }
        fail(Failure::Network, text);
        return;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
        fail(Failure::BadResponse);
        return;
    case CURLE_URL_MALFORMAT:
        fail(Failure::NoWebAddress);
        return;
    default:
        fail(Failure::Network, text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : text);
        return;
    }
}

void CurlTransfer::takeProtocol()
{
    if (m_protocolTaken || !m_easy || m_head.status() <= 0)
        return;
    m_protocolTaken = true;
    long version = 0;
    FetchLog::failed(CurlError::of("curl_easy_getinfo(CURLINFO_HTTP_VERSION)",
                                   curl_easy_getinfo(m_easy, CURLINFO_HTTP_VERSION, &version)));
    const bool multiplexed = version >= CURL_HTTP_VERSION_2_0;
    m_multiplexed = m_multiplexed && multiplexed;
    if (!m_origin.isEmpty())
        m_multi->answered(m_origin, multiplexed);
}

void CurlTransfer::checkTime()
{
    const qint64 now = m_clock.elapsed();
    if (now >= m_options.deadlineMs) {
        // A page that trickles in is judged as far as it came.
        if ((m_head.ended() || m_bodyBegun) && !m_head.isRedirect()) {
            m_atDeadline = true;
            end(PageFetch::Outcome::Arrived);
        } else {
            timedOut(m_options.deadlineMs);
        }
        return;
    }
    if (now - m_lastActivity >= m_options.timeoutMs)
        timedOut(m_options.timeoutMs);
}

QString CurlTransfer::proxysOwnAnswer(int status, const QByteArray& error) const
{
    if (status == 407) {
        return proxyCredentials().isEmpty() ? QStringLiteral("the proxy wants credentials")
                                            : QStringLiteral("the proxy refused the credentials");
    }
    const QString said =
        error.isEmpty() ? QString() : QLatin1String(": ") + QString::fromLatin1(error);
    // A gateway's failures: it could not reach the host, or gave up waiting for it.
    if (status == 502 || status == 504)
        return QStringLiteral("the proxy could not reach the host%1 (HTTP %2)")
            .arg(said)
            .arg(status);
    if (!error.isEmpty())
        return QStringLiteral("the proxy could not get the page%1 (HTTP %2)").arg(said).arg(status);
    return QString();
}

QByteArray CurlTransfer::proxyCredentials() const
{
    const qsizetype slashes = m_proxy.indexOf("//");
    const qsizetype begin = slashes < 0 ? 0 : slashes + 2;
    qsizetype end = begin;
    while (end < m_proxy.size() && !QByteArrayView("/?#").contains(m_proxy.at(end)))
        ++end;
    const qsizetype at = m_proxy.lastIndexOf('@', end - 1);
    return at < begin ? QByteArray() : m_proxy.mid(begin, at - begin);
}

QString CurlTransfer::withoutCredentials(QString text) const
{
    const QByteArray credentials = proxyCredentials();
    if (credentials.isEmpty())
        return text;
    text.replace(QString::fromLatin1(credentials), QStringLiteral("***"));
    // The password as curl decodes it, where it is long enough not to be just any word.
    const qsizetype colon = credentials.indexOf(':');
    if (colon >= 0) {
        const QString password =
            QString::fromUtf8(QByteArray::fromPercentEncoding(credentials.sliced(colon + 1)));
        if (password.size() >= 4)
            text.replace(password, QStringLiteral("***"));
    }
    return text;
}

const QUrl& CurlTransfer::url()
{
    if (!m_url)
        m_url = QUrl(m_address);
    return *m_url;
}

std::optional<CurlTransfer::Refusal> CurlTransfer::request()
{
    m_head.reset();
    m_protocolTaken = false;
    m_bodyBegun = false;
    m_redirectBody = 0;
    m_error[0] = 0;

    QByteArray address = m_address.toLatin1();
    if (const qsizetype fragment = address.indexOf('#'); fragment >= 0)
        address.truncate(fragment);
    // Nothing of a link may end the request line or add a header field to it.
    if (std::any_of(m_address.begin(), m_address.end(),
                    [](QChar c) { return c.unicode() <= 0x20 || c.unicode() >= 0x7f; }))
        return Refusal{Failure::NoWebAddress, QString()};
    const bool https = address.startsWith("https:");
    m_proxy = m_multi->proxyChoice().proxyFor(https, [this] { return url().host(); });
    m_origin.clear();
    if (https) {
        // The authority as the address writes it: enough to tell one server from another.
        constexpr qsizetype scheme = 8;
        qsizetype end = scheme;
        while (end < address.size() && !QByteArrayView("/?#").contains(address.at(end)))
            ++end;
        m_origin = address.left(end);
    }
    const QByteArray cookies = m_trail.hasCookies() ? m_trail.cookieHeader(url()) : QByteArray();

    // A redirect asks again on the same handle, as new.
    bool setUp = false;
    const CurlMulti::Kind kind{m_options.userAgent, m_options.caFile};
    if (m_easy)
        curl_easy_reset(m_easy);
    else
        m_easy = m_multi->handle(kind, setUp);
    if (!m_easy)
        return Refusal{Failure::Network, QStringLiteral("curl_easy_init: no easy handle")};
    EasyOptions e(m_easy);
    // The options every fetch sets alike, unless the handle holds them from its last one.
    if (!setUp) {
        m_multi->setUp(e, kind);
        e.set(CURLOPT_NOSIGNAL, 1L);
        e.set(CURLOPT_PROTOCOLS_STR, "http,https");
        e.set(CURLOPT_HEADERFUNCTION, &CurlTransfer::onHead);
        e.set(CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
        // Every encoding curl can decode, named in the header fields; the scanner and the cap
        // see the decoded bytes.
        e.set(CURLOPT_ACCEPT_ENCODING, "");
        e.prefer(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
        e.set(CURLOPT_NOPROXY, "");
        e.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }
    // This fetch's own: every one of them is set each time.
    e.set(CURLOPT_URL, address.constData());
    e.set(CURLOPT_PRIVATE, static_cast<void*>(this));
    e.set(CURLOPT_ERRORBUFFER, static_cast<char*>(m_error));
    e.set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    e.set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    e.set(CURLOPT_PROXY, m_proxy.constData());
    e.set(CURLOPT_COOKIE, cookies.isEmpty() ? nullptr : cookies.constData());
    e.set(CURLOPT_DNS_CACHE_TIMEOUT, m_multi->dnsCacheTimeout());
    // A fetch to a host whose connection is still being made waits for it rather than open
    // another: where the host speaks HTTP/2, that one connection carries all its fetches as
    // streams. A host known to answer over HTTP/1 gets its connections at once.
    e.set(CURLOPT_PIPEWAIT, https && !m_multi->answersOneAtATime(m_origin) ? 1L : 0L);
    if (lcFetch().isDebugEnabled())
        logRequest(address);
    if (!e.error().isNull()) {
        m_refused = true;
        return Refusal{Failure::Network, e.error().text()};
    }
    m_lastActivity = m_clock.elapsed();
    const CurlError attached =
        m_multi->attach(this, m_easy, std::min(m_options.timeoutMs, m_options.deadlineMs));
    if (!attached.isNull())
        return Refusal{Failure::Network, attached.text()};
    ++m_requests;
    m_answerTold = false;
    return std::nullopt;
}

size_t CurlTransfer::onHead(char* data, size_t, size_t size, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    t->m_lastActivity = t->m_clock.elapsed();
    if (!t->m_head.take(QByteArrayView(data, qsizetype(size)))) {
        t->m_headFailure = Failure::HeadTooLarge;
        return 0;
    }
    return size;
}

size_t CurlTransfer::onBody(char* data, size_t, size_t size, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    t->m_lastActivity = t->m_clock.elapsed();
    if (t->m_head.isRedirect()) {
        t->m_redirectBody += qint64(size);
        return t->m_redirectBody > maxRedirectBody ? 0 : size;
    }
    t->m_bodyBegun = true;
    const qint64 room = t->m_options.byteCap - t->m_read;
    const QByteArrayView piece(data, qsizetype(std::clamp<qint64>(room, 0, qint64(size))));
    t->m_read += piece.size();
    const bool more = piece.isEmpty() || t->m_piece(piece);
    if (!more || t->m_read >= t->m_options.byteCap) {
        // Enough read: curl stops here, and the page counts as arrived.
        t->m_enough = true;
        return 0;
    }
    return size;
}

void CurlTransfer::redirect()
{
    const RedirectTrail::Step step = m_trail.follow(url(), m_head.location(), m_head.setCookies());
    if (lcFetch().isDebugEnabled())
        FetchLog::event(m_number,
                        QStringLiteral("redirect %1 to %2")
                            .arg(m_head.status())
                            .arg(FetchLog::printable(step.target.toString(QUrl::FullyEncoded))));
    if (step.failure != Failure::None) {
        fail(step.failure, step.detail);
        return;
    }
    m_result.redirectStatuses.append(m_head.status());
    m_multi->detach(m_easy, true);
    m_address = step.target.toString(QUrl::FullyEncoded);
    m_url = step.target;
    if (const auto refusal = request())
        fail(refusal->why, refusal->detail);
}

void CurlTransfer::timedOut(int limitMs)
{
    m_result.waitedMs = limitMs;
    fail(Failure::TimedOut);
}

void CurlTransfer::fail(Failure why, const QString& detail)
{
    m_result.failure = why;
    m_result.detail = detail;
    end(PageFetch::Outcome::Failed);
}

void CurlTransfer::end(PageFetch::Outcome outcome)
{
    if (lcFetch().isDebugEnabled()) {
        logAnswer();
        logEnd(outcome);
    }
    // A page judged at the deadline is still on its way.
    takeProtocol();
    drop();
    m_result.outcome = outcome;
    if (outcome == PageFetch::Outcome::Arrived) {
        m_result.status = m_head.status();
        m_result.retryAfterSeconds = m_head.retryAfterSeconds();
        m_result.multiplexed = m_multiplexed && m_requests > 0;
        if (m_trail.count() > 0)
            m_result.redirectedTo = m_address;
    }
    // Last: the callee may destroy this transfer.
    const PageFetch::Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(m_result);
}

void CurlTransfer::drop()
{
    if (m_easy) {
        m_multi->detach(
            m_easy, false,
            m_refused ? std::nullopt
                      : std::optional(CurlMulti::Kind{m_options.userAgent, m_options.caFile}));
        m_easy = nullptr;
    }
}

void CurlTransfer::logRequest(const QByteArray& address)
{
    m_addressTold = true;
    QString text = QLatin1String("request ") + FetchLog::printable(QString::fromLatin1(address));
    if (!m_proxy.isEmpty())
        text +=
            QLatin1String(" through proxy ") + FetchLog::printable(QString::fromLatin1(m_proxy));
    FetchLog::event(m_number, text);
}

void CurlTransfer::logAnswer()
{
    if (m_answerTold || !m_easy || !lcFetch().isDebugEnabled())
        return;
    m_answerTold = true;
    // Where the fetch stopped reading by its own rules, curl only says that it was stopped.
    const bool stoppedHere = m_enough || m_headFailure != Failure::None || m_head.isRedirect();
    FetchLog::answer(m_number, m_easy, m_head.status(),
                     stoppedHere ? QString()
                                 : withoutCredentials(QString::fromLocal8Bit(m_error).trimmed()));
}

void CurlTransfer::logEnd(PageFetch::Outcome outcome) const
{
    QString text;
    if (outcome == PageFetch::Outcome::Arrived) {
        text = QStringLiteral("arrived: HTTP %1").arg(m_head.status());
        if (m_atDeadline)
            text += QStringLiteral(", judged as far as it came by the deadline of %1 ms")
                        .arg(m_options.deadlineMs);
        else if (m_enough && m_read >= m_options.byteCap)
            text += QStringLiteral(", read up to the cap of %1 bytes").arg(m_options.byteCap);
        else if (m_enough)
            text += QStringLiteral(", the rest left unread after %1 bytes").arg(m_read);
    } else {
        text = QLatin1String("failed: ") + FetchLog::nameOf(m_result.failure);
        if (m_result.failure == Failure::TimedOut)
            text += QStringLiteral(" after %1 ms").arg(m_result.waitedMs);
        if (!m_result.detail.isEmpty())
            text += QLatin1String(" (") + m_result.detail + u')';
        if (!m_addressTold && !m_address.isEmpty())
            text += QLatin1String(": ") + FetchLog::printable(m_address);
    }
    FetchLog::event(m_number, text);
}
