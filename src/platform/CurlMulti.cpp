#include "platform/CurlMulti.h"

#include "platform/CurlTransfer.h"
#include "platform/FetchLog.h"
#include "platform/OpenFiles.h"

#include <QByteArrayList>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Easy handles kept for later fetches, at most: as many as a run has places.
constexpr std::size_t maxSpareHandles = 160;
// Of the files the process may have open, those left to the fetches in flight, their name
// look-ups and the rest of the program; the others may be connections kept for later fetches,
// within a bound on their memory.
constexpr long filesForTheRest = 512;
constexpr long fewestKept = 64;
constexpr long mostKept = 4'096;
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

// Null once curl is ready for use, what went wrong otherwise.
const CurlError& initCurl()
{
    static const CurlError done =
        CurlError::of("curl_global_init", curl_global_init(CURL_GLOBAL_DEFAULT));
    return done;
}

} // namespace

CurlMulti::CurlMulti(CurlPageFetch::SocketWatching watching, const QByteArray& resolver)
    : m_watcher(SocketWatcher::make(watching, *this)), m_resolver(resolver)
{
    initCurl();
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

CurlMulti::~CurlMulti()
{
    closeMulti();
    for (const Fields& fields : m_fields) {
        curl_slist_free_all(fields.request);
        curl_slist_free_all(fields.proxy);
    }
}

CurlError CurlMulti::attach(CurlTransfer* transfer, CURL* easy, int limitMs)
{
    if (!m_multi) {
        if (CurlError error = openMulti(); !error.isNull())
            return error;
    }
    if (CurlError error =
            CurlError::of("curl_multi_add_handle", curl_multi_add_handle(m_multi, easy));
        !error.isNull())
        return error;
    m_idle.stop();
    const int interval = std::clamp(limitMs / 8, shortestSweepMs, sweepMs);
    if (interval < m_sweep.interval())
        m_sweep.setInterval(interval);
    if (!m_sweep.isActive())
        m_sweep.start();
    m_attached[easy] = Attached{transfer, ++m_serial};
    m_added = true;
    return {};
}

void CurlMulti::detach(CURL* easy, bool keep, const std::optional<Kind>& kind)
{
    const auto found = m_attached.find(easy);
    if (found != m_attached.end()) {
        m_attached.erase(found);
        FetchLog::failed(
            CurlError::of("curl_multi_remove_handle", curl_multi_remove_handle(m_multi, easy)));
    }
    if (!keep)
        spare(easy, kind);
    if (m_attached.empty() && m_multi) {
        m_sweep.stop();
        m_sweep.setInterval(sweepMs);
        m_idle.start(idleCloseMs);
    }
}

CURL* CurlMulti::handle(const Kind& kind, bool& setUp)
{
    setUp = false;
    if (m_spare.empty())
        return curl_easy_init();
    Spare spare = std::move(m_spare.back());
    m_spare.pop_back();
    if (spare.kind && *spare.kind == kind)
        setUp = true;
    else if (spare.kind)
        curl_easy_reset(spare.easy);
    return spare.easy;
}

void CurlMulti::setUp(EasyOptions& easy, const Kind& kind)
{
    m_watcher->setUp(easy);
    const Fields& fields = fieldsFor(kind.userAgent);
    easy.set(CURLOPT_HTTPHEADER, fields.request);
    easy.set(CURLOPT_PROXYHEADER, fields.proxy);
    m_store.trust(easy, kind.caFile);
    if (!m_resolver.isEmpty()) {
        easy.set(CURLOPT_DOH_URL, m_resolver.constData());
        easy.set(CURLOPT_DOH_SSL_VERIFYPEER, 0L);
        easy.set(CURLOPT_DOH_SSL_VERIFYHOST, 0L);
    }
}

const ProxyChoice& CurlMulti::proxyChoice()
{
    if (m_attached.empty() || !m_proxyChoice)
        m_proxyChoice = ProxyChoice::fromEnvironment();
    return *m_proxyChoice;
}

void CurlMulti::answered(const QByteArray& origin, bool multiplexed)
{
    if (multiplexed)
        m_oneAtATime.remove(origin);
    else
        m_oneAtATime.insert(origin);
}

long CurlMulti::dnsCacheTimeout()
{
    if (m_dnsPruned.isValid() && m_dnsPruned.elapsed() < dnsPruneMs)
        return -1;
    m_dnsPruned.start();
    return dnsCacheTimeoutS;
}

CurlError CurlMulti::openMulti()
{
    if (const CurlError& init = initCurl(); !init.isNull())
        return init;
    // Without the watcher no socket could be watched: every fetch fails at once instead.
    if (!m_watcher->usable())
        return CurlError::because(QStringLiteral("the sockets cannot be watched"));
    m_multi = curl_multi_init();
    if (!m_multi)
        return CurlError::because(QStringLiteral("curl_multi_init: no multi handle"));
    CurlError error;
    const auto set = [this, &error](const char* call, CURLMoption option, auto value) {
        if (error.isNull())
            error = CurlError::of(call, curl_multi_setopt(m_multi, option, value));
    };
    set("curl_multi_setopt(CURLMOPT_SOCKETFUNCTION)", CURLMOPT_SOCKETFUNCTION,
        &CurlMulti::onSocket);
    set("curl_multi_setopt(CURLMOPT_SOCKETDATA)", CURLMOPT_SOCKETDATA, static_cast<void*>(this));
    set("curl_multi_setopt(CURLMOPT_TIMERFUNCTION)", CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    set("curl_multi_setopt(CURLMOPT_TIMERDATA)", CURLMOPT_TIMERDATA, static_cast<void*>(this));
    if (!error.isNull()) {
        // Not driven from the event loop, it could run no fetch.
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
        return error;
    }
    // HTTP/2 streams share a connection where curl can; without it, each has its own.
    FetchLog::failed(
        CurlError::of("curl_multi_setopt(CURLMOPT_PIPELINING)",
                      curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX))));
    // curl keeps four connections for each fetch in flight, and closes the oldest beyond: a
    // run over more hosts than that, taking turns, would open a connection for every link. It
    // keeps what the open-file limit has room for instead, one for each host the run may come
    // back to, up to a bound: curl 7.88 goes through every connection it keeps as each fetch
    // ends, about 5 ns each.
    const long kept = std::clamp(OpenFiles::raisedLimit() - filesForTheRest, fewestKept, mostKept);
    FetchLog::failed(CurlError::of("curl_multi_setopt(CURLMOPT_MAXCONNECTS)",
                                   curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, kept)));
    return {};
}

void CurlMulti::closeMulti()
{
    m_idle.stop();
    m_sweep.stop();
    m_timer.stop();
    if (m_multi) {
        // curl reports the sockets it closes here through onSocket.
        FetchLog::failed(CurlError::of("curl_multi_cleanup", curl_multi_cleanup(m_multi)));
        m_multi = nullptr;
    }
    for (const Spare& spare : m_spare)
        curl_easy_cleanup(spare.easy);
    m_spare.clear();
    // The next run reads the certificate store again, as it is then.
    m_store.clear();
    // Whatever curl left watched goes too.
    m_watcher->clear();
}

void CurlMulti::spare(CURL* easy, const std::optional<Kind>& kind)
{
    if (m_spare.size() >= maxSpareHandles) {
        curl_easy_cleanup(easy);
        return;
    }
    if (!kind)
        curl_easy_reset(easy);
    m_spare.push_back(Spare{easy, kind});
}

void CurlMulti::sweep()
{
    const std::shared_ptr<CurlMulti> keep = shared_from_this();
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

int CurlMulti::onSocket(CURL*, curl_socket_t fd, int what, void* self, void*)
{
    static_cast<CurlMulti*>(self)->m_watcher->watch(fd, what);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self)
{
    QTimer& timer = static_cast<CurlMulti*>(self)->m_timer;
    if (timeoutMs < 0)
        timer.stop();
    else
        timer.start(int(std::min<long>(timeoutMs, INT_MAX)));
    return 0;
}

void CurlMulti::socketReady(curl_socket_t fd, int events)
{
    if (!m_multi)
        return;
    int running = 0;
    FetchLog::failed(CurlError::of("curl_multi_socket_action",
                                   curl_multi_socket_action(m_multi, fd, events, &running)));
}

void CurlMulti::socketsTold()
{
    const std::shared_ptr<CurlMulti> keep = shared_from_this();
    afterAction();
}

void CurlMulti::onCurlTimer()
{
    if (!m_multi)
        return;
    // A fetch's Done may drop the last fetch object that holds this.
    const std::shared_ptr<CurlMulti> keep = shared_from_this();
    int running = 0;
    FetchLog::failed(
        CurlError::of("curl_multi_socket_action",
                      curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running)));
    afterAction();
}

void CurlMulti::afterAction()
{
    if (!m_multi)
        return;
    int running = 0;
    endFinished();
    // The fetches that the ended ones made room for go out now, not one turn of the event
    // loop later.
    while (m_added && m_multi) {
        m_added = false;
        FetchLog::failed(
            CurlError::of("curl_multi_socket_action",
                          curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running)));
        endFinished();
    }
}

void CurlMulti::endFinished()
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
            found->second.transfer->finished(f.code);
    }
}

const CurlMulti::Fields& CurlMulti::fieldsFor(const QByteArray& userAgent)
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

QByteArray CurlMulti::decodedEncodings()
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
