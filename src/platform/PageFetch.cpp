#include "platform/PageFetch.h"

#include "platform/ProxyChoice.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QNetworkCookie>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// curl does the HTTP: keep-alive, HTTP/2, TLS with the system's certificate store, proxies,
// decompression. What stays ours is what a link test needs beyond a download: the time-outs
// (silence, and one deadline over all redirects), the byte cap counted on the decoded body, a
// bounded response head, and redirects followed by our rules (web addresses only, never https
// to http, loops caught with the cookies they set).

namespace {

// A response head (status line and header fields) larger than this is no page to test; real
// ones stay far below it even with many cookies.
constexpr qsizetype maxHeadSize = 64 * 1024;
// Redirects followed at most before a fetch counts as lost in them.
constexpr int maxRedirects = 20;
// The body of a redirect is read this far, so that its connection can serve the next request;
// a longer one is cut off with its connection.
constexpr qint64 maxRedirectBody = 64 * 1024;
// Easy handles kept for later fetches, at most: as many as a run has places.
constexpr std::size_t maxSpareHandles = 64;
// Connections still open this long after the last fetch ended are closed.
constexpr int idleCloseMs = 5'000;
// How often the fetches in flight are looked at for their time-outs: one timer for them all,
// however many there are; more often only for limits so short that 100 ms would matter.
constexpr int sweepMs = 100;
constexpr int shortestSweepMs = 10;
// How long a host's address is kept (curl's own default), and how often the stale ones are
// looked for.
constexpr long dnsCacheTimeoutS = 60;
constexpr qint64 dnsPruneMs = 1'000;

using Failure = PageFetch::Failure;

bool isHttpAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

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

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Retry-After: a number of seconds, or a date; -1 when it is neither.
int retryAfterSeconds(const QByteArray& value)
{
    bool ok = false;
    const qlonglong seconds = value.toLongLong(&ok);
    if (ok)
        return seconds < 0 ? -1 : int(std::min<qlonglong>(seconds, INT_MAX));
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
    if (!at.isValid())
        return -1;
    return int(std::clamp<qint64>(QDateTime::currentDateTimeUtc().secsTo(at), 0, INT_MAX));
}

void initCurl()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    Q_UNUSED(done);
}

class CurlTransfer;

} // namespace

// The multi handle and what drives it from the Qt event loop: the sockets curl watches sit in
// one epoll set, which the loop watches through a single socket notifier, and one single-shot
// timer serves curl's time-outs. Watching a socket is then one system call, where a notifier of
// its own per socket would rebuild the loop's poll list and wake it for every change. It
// outlives the fetch object while a transfer still holds it.
class CurlPageFetch::Multi final : public std::enable_shared_from_this<Multi>
{
public:
    Multi()
    {
        initCurl();
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        if (m_epoll >= 0) {
            m_ready = std::make_unique<QSocketNotifier>(qintptr(m_epoll), QSocketNotifier::Read);
            QObject::connect(m_ready.get(), &QSocketNotifier::activated, &m_receiver,
                             [this] { ready(); });
        }
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_receiver, [this] { onCurlTimer(); });
        m_idle.setSingleShot(true);
        QObject::connect(&m_idle, &QTimer::timeout, &m_receiver, [this] {
            if (m_attached.empty())
                closeMulti();
        });
        m_sweep.setInterval(sweepMs);
        QObject::connect(&m_sweep, &QTimer::timeout, &m_receiver, [this] { sweep(); });
    }

    ~Multi()
    {
        closeMulti();
        for (const Fields& fields : m_fields) {
            curl_slist_free_all(fields.request);
            curl_slist_free_all(fields.proxy);
        }
        m_ready.reset();
        if (m_epoll >= 0)
            ::close(m_epoll);
    }

    // limitMs: the shorter of the transfer's time-out and deadline. False when curl took no
    // new transfer.
    bool attach(CurlTransfer* transfer, CURL* easy, int limitMs)
    {
        if (!m_multi)
            openMulti();
        if (!m_multi || curl_multi_add_handle(m_multi, easy) != CURLM_OK)
            return false;
        m_idle.stop();
        const int interval = std::clamp(limitMs / 8, shortestSweepMs, sweepMs);
        if (interval < m_sweep.interval())
            m_sweep.setInterval(interval);
        if (!m_sweep.isActive())
            m_sweep.start();
        m_attached[easy] = Attached{transfer, ++m_serial};
        m_added = true;
        return true;
    }

    // Takes easy out of the multi handle; keep: the caller goes on with it (a redirect),
    // otherwise it is kept for a later fetch or freed. userAgent: what it was set up with,
    // empty when it holds anything of its fetch beyond the options every fetch sets anew.
    // A connection in the middle of a response is closed with it.
    void detach(CURL* easy, bool keep = false, const QByteArray& userAgent = {})
    {
        const auto found = m_attached.find(easy);
        if (found != m_attached.end()) {
            m_attached.erase(found);
            curl_multi_remove_handle(m_multi, easy);
        }
        if (!keep)
            spare(easy, userAgent);
        if (m_attached.empty() && m_multi) {
            m_sweep.stop();
            m_sweep.setInterval(sweepMs);
            m_idle.start(idleCloseMs);
        }
    }

    // An easy handle for a fetch with userAgent, or null; set up: it holds the options of
    // such a fetch already, and only those of the fetch itself are to be set; otherwise every
    // option is at its default. Handles are kept for the next fetches: a fresh one is a large
    // allocation that curl fills in again each time.
    CURL* handle(const QByteArray& userAgent, bool& setUp)
    {
        setUp = false;
        if (m_spare.empty())
            return curl_easy_init();
        Spare spare = m_spare.back();
        m_spare.pop_back();
        if (!spare.userAgent.isEmpty() && spare.userAgent == userAgent)
            setUp = true;
        else if (!spare.userAgent.isEmpty())
            curl_easy_reset(spare.easy);
        return spare.easy;
    }

    // The options of every fetch that belong to this multi handle: curl's sockets are opened
    // and closed here, so that the epoll set knows of each one that goes; the header fields
    // every request carries are made once.
    void setUp(CURL* easy, const QByteArray& userAgent)
    {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Multi::onOpen);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Multi::onClose);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
        const Fields& fields = fieldsFor(userAgent);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, fields.request);
        curl_easy_setopt(easy, CURLOPT_PROXYHEADER, fields.proxy);
    }

    // The environment's proxies: read again whenever no fetch is in flight, once for all the
    // fetches of a run otherwise (the environment is a list searched through name by name).
    const ProxyChoice& proxyChoice()
    {
        if (m_attached.empty() || !m_proxyChoice)
            m_proxyChoice = ProxyChoice::fromEnvironment();
        return *m_proxyChoice;
    }

    // The DNS cache time-out for a fetch's handle. curl goes through its whole DNS cache as
    // each fetch ends, for the entries gone stale, unless the handle keeps them for ever: a run
    // over thousands of hosts would go through thousands of entries for every row. So only the
    // first fetch after a second has gone by has them looked at: a stale entry still goes, at
    // most a second late.
    long dnsCacheTimeout()
    {
        if (m_dnsPruned.isValid() && m_dnsPruned.elapsed() < dnsPruneMs)
            return -1;
        m_dnsPruned.start();
        return dnsCacheTimeoutS;
    }

    // The system's certificate folder as curl was built to use it, or null.
    const char* systemCaPath()
    {
        if (!m_caPathKnown) {
            m_caPathKnown = true;
            if (CURL* easy = curl_easy_init()) {
                char* path = nullptr;
                if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &path) == CURLE_OK && path)
                    m_caPath = path;
                char* bundle = nullptr;
                if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle)
                    m_caBundle = bundle;
                curl_easy_cleanup(easy);
            }
        }
        return m_caPath.isEmpty() ? nullptr : m_caPath.constData();
    }
    const QByteArray& systemCaBundle()
    {
        systemCaPath();
        return m_caBundle;
    }

private:
    struct Attached
    {
        CurlTransfer* transfer = nullptr;
        // Tells a handle's earlier fetch from a later one that took it over.
        quint64 serial = 0;
    };

    void openMulti()
    {
        // Without the set no socket could be watched: every fetch fails at once instead.
        if (m_epoll < 0)
            return;
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Multi::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Multi::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    }

    // Closes every connection; only with no fetch attached, never from inside curl.
    void closeMulti()
    {
        m_idle.stop();
        m_sweep.stop();
        m_timer.stop();
        if (m_multi) {
            // curl reports the sockets it closes here through onSocket.
            curl_multi_cleanup(m_multi);
            m_multi = nullptr;
        }
        for (const Spare& spare : m_spare)
            curl_easy_cleanup(spare.easy);
        m_spare.clear();
        // curl closed its connections through onClose; whatever else it left goes too.
        for (const auto& [fd, watched] : m_watched) {
            if (watched.inSet != 0)
                epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        }
        m_watched.clear();
    }

    // A handle that was taken out of curl goes back among the spare ones, set up for fetches
    // with userAgent, or with its options cleared when that is empty; beyond the places of a
    // run it is freed. What its fetch alone set (the address, the transfer it calls back) is
    // set again by the next fetch before curl looks at it.
    void spare(CURL* easy, const QByteArray& userAgent)
    {
        if (m_spare.size() >= maxSpareHandles) {
            curl_easy_cleanup(easy);
            return;
        }
        if (userAgent.isEmpty())
            curl_easy_reset(easy);
        m_spare.push_back(Spare{easy, userAgent});
    }

    // The time-outs of every fetch in flight.
    void sweep();

    static int onSocket(CURL*, curl_socket_t fd, int what, void* self, void*)
    {
        static_cast<Multi*>(self)->watch(fd, what);
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* self)
    {
        QTimer& timer = static_cast<Multi*>(self)->m_timer;
        if (timeoutMs < 0)
            timer.stop();
        else
            timer.start(int(std::min<long>(timeoutMs, INT_MAX)));
        return 0;
    }

    // What curl wants to hear of a socket, and what the set watches it for.
    void watch(curl_socket_t fd, int what)
    {
        Watched& watched = m_watched[fd];
        if (what == CURL_POLL_REMOVE) {
            watched.wanted = 0;
            // A connection curl keeps for a later fetch stays in the set, unwatched: the next
            // fetch on it then costs no change of the set. A socket of curl's own is taken
            // out now, as it may be closed without a word.
            if (!watched.ours)
                unwatch(fd);
            return;
        }
        watched.wanted = 0;
        if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
            watched.wanted |= EPOLLIN;
        if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
            watched.wanted |= EPOLLOUT;
        if (watched.inSet == watched.wanted)
            return;
        epoll_event event{};
        event.events = watched.wanted;
        event.data.fd = fd;
        const bool known = watched.inSet != 0;
        int done = epoll_ctl(m_epoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event);
        if (done != 0 && errno == (known ? ENOENT : EEXIST))
            done = epoll_ctl(m_epoll, known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event);
        // A socket that cannot be watched is never reported ready: its fetch ends at its
        // time-out, as on a network that went silent.
        watched.inSet = done == 0 ? watched.wanted : 0;
    }

    // Out of the set (one the set holds unknown to it too), and forgotten when it closes or
    // is not one of the connections opened here.
    void unwatch(curl_socket_t fd, bool closing = false)
    {
        const auto found = m_watched.find(fd);
        if (found == m_watched.end() || found->second.inSet != 0)
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        if (found == m_watched.end())
            return;
        found->second.inSet = 0;
        if (closing || !found->second.ours)
            m_watched.erase(found);
    }

    // Connections are opened and closed here, so that the set knows of each socket that goes.
    static curl_socket_t onOpen(void* self, curlsocktype purpose, curl_sockaddr* address)
    {
        if (purpose != CURLSOCKTYPE_IPCXN)
            return CURL_SOCKET_BAD;
        const int fd =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd < 0)
            return CURL_SOCKET_BAD;
        Watched& watched = static_cast<Multi*>(self)->m_watched[fd];
        watched = Watched{};
        watched.ours = true;
        return fd;
    }

    static int onClose(void* self, curl_socket_t fd)
    {
        static_cast<Multi*>(self)->unwatch(fd, true);
        return ::close(fd);
    }

    // Sockets of the set are ready: each that curl waits for is handed to it, then the ended
    // fetches are told. A kept connection that stirs (its server closed it) leaves the set;
    // curl finds it closed when it looks at it again.
    void ready()
    {
        const std::shared_ptr<Multi> keep = shared_from_this();
        epoll_event events[256];
        const int count = epoll_wait(m_epoll, events, int(std::size(events)), 0);
        int running = 0;
        for (int i = 0; i < count; ++i) {
            const curl_socket_t fd = events[i].data.fd;
            const auto found = m_watched.find(fd);
            // Nothing may stay in the set unasked for: the notifier would fire on and on.
            if (!m_multi || found == m_watched.end() || found->second.wanted == 0) {
                unwatch(fd);
                continue;
            }
            const std::uint32_t e = events[i].events;
            int flags = 0;
            if (e & (EPOLLIN | EPOLLHUP | EPOLLRDHUP))
                flags |= CURL_CSELECT_IN;
            if (e & EPOLLOUT)
                flags |= CURL_CSELECT_OUT;
            if (e & EPOLLERR)
                flags |= CURL_CSELECT_ERR;
            curl_multi_socket_action(m_multi, fd, flags, &running);
        }
        afterAction();
    }

    // curl's own time-out came.
    void onCurlTimer()
    {
        if (!m_multi)
            return;
        // A fetch's Done may drop the last fetch object that holds this.
        const std::shared_ptr<Multi> keep = shared_from_this();
        int running = 0;
        curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
        afterAction();
    }

    void afterAction()
    {
        if (!m_multi)
            return;
        int running = 0;
        endFinished();
        // The fetches that the ended ones made room for go out now, not one turn of the event
        // loop later.
        while (m_added && m_multi) {
            m_added = false;
            curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
            endFinished();
        }
    }

    // Hands the finished transfers their ends, outside curl's callbacks. Each end may end or
    // start other fetches, so each is looked up again before it is told.
    void endFinished();

    CURLM* m_multi = nullptr;
    QObject m_receiver;
    QTimer m_timer;
    QTimer m_idle;
    QTimer m_sweep;
    std::unordered_map<CURL*, Attached> m_attached;
    quint64 m_serial = 0;
    std::optional<ProxyChoice> m_proxyChoice;
    QElapsedTimer m_dnsPruned;
    // A handle was added since curl last looked.
    bool m_added = false;
    // The user agent and the encodings asked for go to curl as header fields of their own:
    // curl would print them anew for every request, a byte at a time. The tunnel through a
    // proxy names the user agent too.
    struct Fields
    {
        QByteArray userAgent;
        curl_slist* request = nullptr;
        curl_slist* proxy = nullptr;
    };

    const Fields& fieldsFor(const QByteArray& userAgent)
    {
        for (const Fields& fields : m_fields) {
            if (fields.userAgent == userAgent)
                return fields;
        }
        Fields fields;
        fields.userAgent = userAgent;
        if (!userAgent.isEmpty()) {
            const QByteArray line = "User-Agent: " + userAgent;
            fields.request = curl_slist_append(fields.request, line.constData());
            fields.proxy = curl_slist_append(fields.proxy, line.constData());
        }
        if (const QByteArray encodings = decodedEncodings(); !encodings.isEmpty()) {
            const QByteArray line = "Accept-Encoding: " + encodings;
            fields.request = curl_slist_append(fields.request, line.constData());
        }
        m_fields.push_back(fields);
        return m_fields.back();
    }

    // What curl decodes, as it would name it with every encoding asked for.
    static QByteArray decodedEncodings()
    {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        QByteArrayList names;
        if (info && (info->features & CURL_VERSION_LIBZ))
            names << "deflate"
                  << "gzip";
        if (info && (info->features & CURL_VERSION_BROTLI))
            names << "br";
        if (info && (info->features & CURL_VERSION_ZSTD))
            names << "zstd";
        return names.join(", ");
    }

    struct Spare
    {
        CURL* easy = nullptr;
        // Set up for fetches with this user agent; empty: every option at its default.
        QByteArray userAgent;
    };
    std::vector<Spare> m_spare;
    // Kept as long as any handle may point at them (std::deque: they never move).
    std::deque<Fields> m_fields;
    struct Watched
    {
        // The events curl waits for, and those the set reports.
        std::uint32_t wanted = 0;
        std::uint32_t inSet = 0;
        // A connection opened here: its closing is seen here too.
        bool ours = false;
    };
    std::unordered_map<curl_socket_t, Watched> m_watched;
    int m_epoll = -1;
    std::unique_ptr<QSocketNotifier> m_ready;
    bool m_caPathKnown = false;
    QByteArray m_caPath;
    QByteArray m_caBundle;
};

namespace {

class CurlTransfer final : public PageFetch::Transfer
{
public:
    CurlTransfer(std::shared_ptr<CurlPageFetch::Multi> multi, const PageFetch::Options& options,
                 PageFetch::Piece piece, PageFetch::Done done)
        : m_multi(std::move(multi)), m_options(options), m_piece(std::move(piece)),
          m_done(std::move(done))
    {
    }

    ~CurlTransfer() override { drop(); }

    // address: an http or https address in its encoded form.
    void fetch(const QString& address)
    {
        m_clock.start();
        m_address = address;
        if (const auto why = request())
            failSoon(*why);
    }

    // Fails from the event loop, as a real fetch would.
    void failSoon(Failure why)
    {
        m_receiver = std::make_unique<QObject>();
        QTimer::singleShot(0, m_receiver.get(), [this, why] { fail(why); });
    }

    // curl is done with the request: a page, a redirect to follow, or a failure.
    void finished(CURLcode code)
    {
        if (m_enough) {
            end(PageFetch::Outcome::Arrived);
            return;
        }
        if (m_headFailure != Failure::None) {
            fail(m_headFailure);
            return;
        }
        if (m_redirecting && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
            redirect();
            return;
        }
        if (code == CURLE_OK) {
            end(PageFetch::Outcome::Arrived);
            return;
        }
        const QString text = QString::fromLocal8Bit(m_error).trimmed();
        long connectCode = 0;
        curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (!m_proxy.isEmpty() && connectCode >= 300) {
            fail(Failure::Proxy,
                 QStringLiteral("the proxy refused the tunnel (HTTP %1)").arg(connectCode));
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
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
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
            if (!m_proxy.isEmpty() && connectCode == 0 && m_status == 0)
                fail(Failure::Proxy, text);
            else
                fail(Failure::Broken);
            return;
        case CURLE_OUT_OF_MEMORY:
            // curl gives up on a header line beyond its own bound.
            if (!m_headDone) {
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
            fail(Failure::Network,
                 text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : text);
            return;
        }
    }

private:
    // The address being asked for, parsed only when its parts are needed: most fetches are
    // never redirected and go through no proxy.
    const QUrl& url()
    {
        if (!m_url)
            m_url = QUrl(m_address);
        return *m_url;
    }

    // Sets up and attaches the request for the address; the reason when it cannot be asked
    // for.
    std::optional<Failure> request()
    {
        m_status = 0;
        m_headBytes = 0;
        m_headDone = false;
        m_redirecting = false;
        m_redirectBody = 0;
        m_location.clear();
        m_setCookies.clear();
        m_retryAfter.clear();
        m_error[0] = 0;

        QByteArray address = m_address.toLatin1();
        if (const qsizetype fragment = address.indexOf('#'); fragment >= 0)
            address.truncate(fragment);
        // Nothing of a link may end the request line or add a header field to it.
        if (std::any_of(m_address.begin(), m_address.end(),
                        [](QChar c) { return c.unicode() <= 0x20 || c.unicode() >= 0x7f; }))
            return Failure::NoWebAddress;
        m_proxy = m_multi->proxyChoice().proxyFor(address.startsWith("https:"),
                                                  [this] { return url().host(); });
        const QByteArray cookies = cookieHeader();

        // A redirect asks again on the same handle, as new.
        bool setUp = false;
        if (m_easy)
            curl_easy_reset(m_easy);
        else
            m_easy = m_multi->handle(m_options.userAgent, setUp);
        if (!m_easy)
            return Failure::Network;
        CURL* e = m_easy;
        // The options every fetch sets alike, unless the handle holds them from its last one.
        if (!setUp) {
            m_multi->setUp(e, m_options.userAgent);
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHead);
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
            // Every encoding curl can decode, named in the header fields; the scanner and the
            // cap see the decoded bytes.
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
            curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
            curl_easy_setopt(e, CURLOPT_NOPROXY, "");
            curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
            if (!m_options.caFile.isEmpty())
                trustExtraCa(e);
        }
        // This fetch's own: every one of them is set each time.
        curl_easy_setopt(e, CURLOPT_URL, address.constData());
        curl_easy_setopt(e, CURLOPT_PRIVATE, this);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_PROXY, m_proxy.constData());
        curl_easy_setopt(e, CURLOPT_COOKIE, cookies.isEmpty() ? nullptr : cookies.constData());
        curl_easy_setopt(e, CURLOPT_DNS_CACHE_TIMEOUT, m_multi->dnsCacheTimeout());
        m_lastActivity = m_clock.elapsed();
        if (!m_multi->attach(this, e, std::min(m_options.timeoutMs, m_options.deadlineMs)))
            return Failure::Network;
        return std::nullopt;
    }

    // The options' certificate authorities beside the system's: the system's folder as
    // curl knows it, or else its bundle and the file as one.
    void trustExtraCa(CURL* e)
    {
        const QByteArray file = QFile::encodeName(m_options.caFile);
        if (const char* folder = m_multi->systemCaPath()) {
            curl_easy_setopt(e, CURLOPT_CAINFO, file.constData());
            curl_easy_setopt(e, CURLOPT_CAPATH, folder);
            return;
        }
        QByteArray pem;
        QFile bundle(QFile::decodeName(m_multi->systemCaBundle()));
        if (bundle.open(QIODevice::ReadOnly))
            pem = bundle.readAll() + '\n';
        QFile extra(m_options.caFile);
        if (extra.open(QIODevice::ReadOnly))
            pem += extra.readAll();
        m_caBlob = pem;
        curl_blob blob{m_caBlob.data(), std::size_t(m_caBlob.size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }

    static size_t onHead(char* data, size_t, size_t size, void* self)
    {
        auto* t = static_cast<CurlTransfer*>(self);
        t->m_lastActivity = t->m_clock.elapsed();
        const QByteArrayView line(data, qsizetype(size));
        if (line.startsWith("HTTP/")) {
            // A new head: the real answer after "100 Continue" and the like.
            t->m_headBytes = 0;
            t->m_location.clear();
            t->m_setCookies.clear();
            t->m_retryAfter.clear();
            const qsizetype blank = line.indexOf(' ');
            t->m_status = blank < 0 ? 0
                                    : line.sliced(blank + 1)
                                          .first(std::min<qsizetype>(3, line.size() - blank - 1))
                                          .toInt();
        }
        t->m_headBytes += qsizetype(size);
        if (t->m_headBytes > maxHeadSize) {
            t->m_headFailure = Failure::HeadTooLarge;
            return 0;
        }
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            if (t->m_status >= 200) {
                t->m_headDone = true;
                t->m_redirecting = isRedirect(t->m_status) && !t->m_location.isEmpty();
            }
            return size;
        }
        const qsizetype colon = trimmed.indexOf(':');
        if (colon <= 0)
            return size;
        // Only three fields matter here; the others are looked at, never copied.
        const QByteArrayView name = trimmed.first(colon).trimmed();
        const auto is = [&name](QByteArrayView field) {
            return name.compare(field, Qt::CaseInsensitive) == 0;
        };
        const auto value = [&] { return trimmed.sliced(colon + 1).trimmed().toByteArray(); };
        if (is("location"))
            t->m_location = value();
        else if (is("set-cookie"))
            t->m_setCookies.append(value());
        else if (is("retry-after"))
            t->m_retryAfter = value();
        return size;
    }

    static size_t onBody(char* data, size_t, size_t size, void* self)
    {
        auto* t = static_cast<CurlTransfer*>(self);
        t->m_lastActivity = t->m_clock.elapsed();
        if (t->m_redirecting) {
            t->m_redirectBody += qint64(size);
            return t->m_redirectBody > maxRedirectBody ? 0 : size;
        }
        t->m_headDone = true;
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

public:
    // The time-outs: nothing received for the time-out, or the deadline over the whole fetch.
    void checkTime()
    {
        const qint64 now = m_clock.elapsed();
        if (now >= m_options.deadlineMs) {
            // A page that trickles in is judged as far as it came.
            if (m_headDone && !m_redirecting)
                end(PageFetch::Outcome::Arrived);
            else
                timedOut(m_options.deadlineMs);
            return;
        }
        if (now - m_lastActivity >= m_options.timeoutMs)
            timedOut(m_options.timeoutMs);
    }

private:
    // Follows a redirect only to another web address, never from https to http, never round
    // in a loop: a redirect that is not followed is a failed fetch, not a page.
    void redirect()
    {
        // The first address is written down only now, with the cookies it was asked with
        // (none): most fetches are never redirected.
        if (m_visited.isEmpty())
            m_visited.append(visitOf(url()));
        const QUrl target = url()
                                .resolved(QUrl::fromEncoded(m_location, QUrl::TolerantMode))
                                .adjusted(QUrl::RemoveFragment);
        if (!isHttpAddress(target)) {
            fail(Failure::RedirectNotWeb, target.scheme());
            return;
        }
        if (url().scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http")) {
            fail(Failure::RedirectLessSafe);
            return;
        }
        keepCookies(m_setCookies);
        // The same address asked for again with the same cookies can only go round again.
        const QString visit = visitOf(target);
        if (m_visited.contains(visit)) {
            fail(Failure::RedirectLoop);
            return;
        }
        m_visited.append(visit);
        if (++m_redirects > maxRedirects) {
            fail(Failure::TooManyRedirects);
            return;
        }
        m_multi->detach(m_easy, true);
        m_address = target.toString(QUrl::FullyEncoded);
        m_url = target;
        if (const auto why = request())
            fail(*why);
    }

    // Some sites send a first visitor round once to set a cookie and look for it on the way
    // back: the cookies set along one fetch's redirects go with its later requests to the same
    // host.
    void keepCookies(const QList<QByteArray>& setCookies)
    {
        QMap<QByteArray, QByteArray>& jar = m_cookies[url().host()];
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

    // The cookies for the address being asked for.
    QByteArray cookieHeader() { return m_cookies.isEmpty() ? QByteArray() : cookieHeader(url()); }

    QByteArray cookieHeader(const QUrl& url) const
    {
        const auto jar = m_cookies.constFind(url.host());
        if (jar == m_cookies.cend())
            return {};
        QByteArrayList pairs;
        for (auto cookie = jar->begin(); cookie != jar->end(); ++cookie)
            pairs.append(cookie.key() + '=' + cookie.value());
        return pairs.join("; ");
    }

    QString visitOf(const QUrl& url) const
    {
        return url.adjusted(QUrl::RemoveFragment).toString() + u'\n' +
               QString::fromLatin1(cookieHeader(url));
    }

    void timedOut(int limitMs)
    {
        m_result.waitedMs = limitMs;
        fail(Failure::TimedOut);
    }

    void fail(Failure why, const QString& detail = QString())
    {
        m_result.failure = why;
        m_result.detail = detail;
        end(PageFetch::Outcome::Failed);
    }

    // Where every fetch ends: its handle out of curl, its timer stopped, then Done.
    void end(PageFetch::Outcome outcome)
    {
        drop();
        m_result.outcome = outcome;
        if (outcome == PageFetch::Outcome::Arrived) {
            m_result.status = m_status;
            m_result.retryAfterSeconds =
                m_retryAfter.isEmpty() ? -1 : retryAfterSeconds(m_retryAfter);
            if (m_redirects > 0)
                m_result.redirectedTo = m_address;
        }
        // Last: the callee may destroy this transfer.
        const PageFetch::Done done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(m_result);
    }

    void drop()
    {
        if (m_easy) {
            // A handle that trusts extra certificates points at this transfer's copy of them:
            // it goes back with its options cleared.
            m_multi->detach(m_easy, false,
                            m_options.caFile.isEmpty() ? m_options.userAgent : QByteArray());
            m_easy = nullptr;
        }
    }

    std::shared_ptr<CurlPageFetch::Multi> m_multi;
    PageFetch::Options m_options;
    PageFetch::Piece m_piece;
    PageFetch::Done m_done;
    // Receives the timer of a failure reported later; destroying it with the transfer cuts it
    // off.
    std::unique_ptr<QObject> m_receiver;
    QElapsedTimer m_clock;
    qint64 m_lastActivity = 0;
    CURL* m_easy = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    QByteArray m_proxy;
    QByteArray m_caBlob;

    // The address being asked for, encoded, and the same parsed once it was needed.
    QString m_address;
    std::optional<QUrl> m_url;
    // Each address asked for, with the cookies it was asked with.
    QStringList m_visited;
    // Set along the redirects, by host.
    QHash<QString, QMap<QByteArray, QByteArray>> m_cookies;
    int m_redirects = 0;

    // Of the response being read.
    int m_status = 0;
    qsizetype m_headBytes = 0;
    bool m_headDone = false;
    bool m_redirecting = false;
    qint64 m_redirectBody = 0;
    QByteArray m_location;
    QList<QByteArray> m_setCookies;
    QByteArray m_retryAfter;
    Failure m_headFailure = Failure::None;
    // Body bytes handed over, and whether that was all that was wanted.
    qint64 m_read = 0;
    bool m_enough = false;

    PageFetch::Result m_result;
};

} // namespace

void CurlPageFetch::Multi::endFinished()
{
    struct Finished
    {
        CURL* easy;
        quint64 serial;
        CURLcode code;
    };
    std::vector<Finished> finished;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const auto found = m_attached.find(message->easy_handle);
        if (found != m_attached.end())
            finished.push_back(
                Finished{message->easy_handle, found->second.serial, message->data.result});
    }
    for (const Finished& f : finished) {
        const auto found = m_attached.find(f.easy);
        if (found != m_attached.end() && found->second.serial == f.serial)
            static_cast<CurlTransfer*>(found->second.transfer)->finished(f.code);
    }
}

void CurlPageFetch::Multi::sweep()
{
    const std::shared_ptr<Multi> keep = shared_from_this();
    std::vector<std::pair<CURL*, quint64>> inFlight;
    inFlight.reserve(m_attached.size());
    for (const auto& [easy, attached] : m_attached)
        inFlight.emplace_back(easy, attached.serial);
    for (const auto& [easy, serial] : inFlight) {
        const auto found = m_attached.find(easy);
        if (found != m_attached.end() && found->second.serial == serial)
            found->second.transfer->checkTime();
    }
}

CurlPageFetch::CurlPageFetch() : m_multi(std::make_shared<Multi>()) {}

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
    if (isHttpAddress(url))
        transfer->fetch(url.toString(QUrl::FullyEncoded));
    else
        transfer->failSoon(Failure::NoWebAddress);
    return transfer;
}
