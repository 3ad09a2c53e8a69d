#pragma once

#include "platform/CertificateStore.h"
#include "platform/CurlError.h"
#include "platform/EasyOptions.h"
#include "platform/PageFetch.h"
#include "platform/ProxyChoice.h"
#include "platform/SocketWatcher.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <curl/curl.h>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class CurlTransfer;

// curl's multi handle and what drives it from the Qt event loop: a SocketWatcher tells when
// curl's sockets are ready, and one single-shot timer serves curl's time-outs. One more timer
// looks at the time-outs of every fetch in flight, and the easy handles of ended fetches are
// kept for the next ones. It outlives the fetch object while a transfer still holds it.
class CurlMulti final : public std::enable_shared_from_this<CurlMulti>, SocketWatcher::Client
{
public:
    // resolver: where names are looked up (CurlPageFetch::Setup); empty for the system's.
    CurlMulti(CurlPageFetch::SocketWatching watching, const QByteArray& resolver);
    ~CurlMulti();

    // limitMs: the shorter of the transfer's time-out and deadline. Null when curl took the
    // transfer; why not otherwise.
    CurlError attach(CurlTransfer* transfer, CURL* easy, int limitMs);
    // What a handle was set up for: the options every fetch of that kind shares.
    struct Kind
    {
        QByteArray userAgent;
        QString caFile;
        bool operator==(const Kind&) const = default;
    };
    // Takes easy out of the multi handle; keep: the caller goes on with it (a redirect),
    // otherwise it is kept for a later fetch or freed. kind: what it was set up for; none
    // when it holds anything of its fetch beyond the options every fetch sets anew. A
    // connection in the middle of a response is closed with it.
    void detach(CURL* easy, bool keep = false, const std::optional<Kind>& kind = std::nullopt);
    // An easy handle for a fetch of that kind, or null; set up: it holds the options of such
    // a fetch already, and only those of the fetch itself are to be set; otherwise every
    // option is at its default. Handles are kept for the next fetches: a fresh one is a large
    // allocation that curl fills in again each time.
    CURL* handle(const Kind& kind, bool& setUp);
    // The options of every fetch of that kind that belong to this multi handle: those of the
    // socket watcher, the header fields every request carries, made once, and the
    // certificate store.
    void setUp(EasyOptions& easy, const Kind& kind);
    // Why the certificate store of a fetch trusting caFile is not whole; nothing when it is.
    Result<void> storeState(const QString& caFile) const { return m_store.state(caFile); }

    // The environment's proxies: read again whenever no fetch is in flight, once for all the
    // fetches of a run otherwise (the environment is a list searched through name by name).
    const ProxyChoice& proxyChoice();
    // Whether the https origin ("https://host:port") answered over HTTP/1 when last asked:
    // its fetches then open connections of their own at once, rather than wait for a
    // connection being made to carry them as streams.
    bool answersOneAtATime(const QByteArray& origin) const { return m_oneAtATime.contains(origin); }
    // What the origin's last answer came over.
    void answered(const QByteArray& origin, bool multiplexed);
    // The DNS cache time-out for a fetch's handle. curl goes through its whole DNS cache as
    // each fetch ends, for the entries gone stale, unless the handle keeps them for ever: a run
    // over thousands of hosts would go through thousands of entries for every row. So only the
    // first fetch after a second has gone by has them looked at: a stale entry still goes, at
    // most a second late.
    long dnsCacheTimeout();

private:
    struct Attached
    {
        CurlTransfer* transfer = nullptr;
        // Tells a handle's earlier fetch from a later one that took it over.
        quint64 serial = 0;
    };

    // Null when the multi handle is ready; why not otherwise.
    CurlError openMulti();
    // Closes every connection; only with no fetch attached, never from inside curl.
    void closeMulti();
    // A handle that was taken out of curl goes back among the spare ones, set up for fetches
    // of its kind, or with its options cleared when it has none; beyond the places of a run
    // it is freed. What its fetch alone set (the address, the transfer it calls back) is set
    // again by the next fetch before curl looks at it.
    void spare(CURL* easy, const std::optional<Kind>& kind);
    // The time-outs of every fetch in flight.
    void sweep();

    static int onSocket(CURL*, curl_socket_t fd, int what, void* self, void*);
    static int onTimer(CURLM*, long timeoutMs, void* self);
    // A socket is ready: curl acts on it; once all that were ready were told, the ended
    // fetches are told.
    void socketReady(curl_socket_t fd, int events) override;
    void socketsTold() override;
    // curl's own time-out came.
    void onCurlTimer();
    void afterAction();
    // Hands the finished transfers their ends, outside curl's callbacks. Each end may end or
    // start other fetches, so each is looked up again before it is told.
    void endFinished();

    // The user agent and the encodings asked for go to curl as header fields of their own:
    // curl would print them anew for every request, a byte at a time. The tunnel through a
    // proxy names the user agent too.
    struct Fields
    {
        QByteArray userAgent;
        curl_slist* request = nullptr;
        curl_slist* proxy = nullptr;
    };
    const Fields& fieldsFor(const QByteArray& userAgent);
    // What curl decodes, as it would name it with every encoding asked for.
    static QByteArray decodedEncodings();

    CURLM* m_multi = nullptr;
    std::unique_ptr<SocketWatcher> m_watcher;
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

    struct Spare
    {
        CURL* easy = nullptr;
        // Set up for fetches of this kind; none: every option at its default.
        std::optional<Kind> kind;
    };
    std::vector<Spare> m_spare;
    // Kept as long as any handle may point at them (std::deque: they never move).
    std::deque<Fields> m_fields;
    // Read for the connections of a run; cleared with them.
    CertificateStore m_store;
    QByteArray m_resolver;
    QSet<QByteArray> m_oneAtATime;
};
