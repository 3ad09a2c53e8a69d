#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class CurlMulti;

// Fetches web pages over HTTP and hands each body over piece by piece as it streams in, so a
// caller never has to hold a whole body.
class PageFetch
{
public:
    struct Options
    {
        QByteArray userAgent;
        // A fetch that receives nothing for this long fails.
        int timeoutMs = 20'000;
        // However it trickles in, a fetch ends after this long: with the page judged as far as
        // it was read once a response has begun, as failed before that.
        int deadlineMs = 60'000;
        // At most this much of a body is read, counted after decompression; the page then
        // counts as arrived.
        qint64 byteCap = 16 * 1024 * 1024;
        // A PEM file of certificate authorities trusted beside the system's own (an
        // intranet's CA); empty for the system's alone.
        QString caFile;
    };

    enum class Outcome {
        // A response came back, whatever its HTTP status; its body was handed over as far as
        // it was read.
        Arrived,
        // No response: the address is no HTTP address, the host was not found, the connection
        // was refused or broke, the time-out passed, the response head was beyond all bounds,
        // a redirect led to no web address or round in a loop...
        Failed
    };

    // Why a fetch failed.
    enum class Failure {
        None,
        NoWebAddress,
        HostNotFound,
        Refused,
        // The connection closed or broke before the page was whole.
        Broken,
        // Silent for the time-out, or no response before the deadline.
        TimedOut,
        Tls,
        Proxy,
        Network,
        HeadTooLarge,
        // What came back is no HTTP response.
        BadResponse,
        RedirectLoop,
        TooManyRedirects,
        // To something that is not an http or https address: file:, ftp:, mailto:, data:...
        RedirectNotWeb,
        // From https to http.
        RedirectLessSafe,
    };

    // What a fetch ended with.
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        // Of a response: its HTTP status, and the address it came from when redirects led
        // there (empty when there were none).
        int status = 0;
        QString redirectedTo;
        // The status of each redirect followed on the way there, in order (301, 302, 303,
        // 307 or 308): whether the page moved for good or only for now.
        QList<int> redirectStatuses;
        // Of a failure: why, and the words that go with it where there are some (the TLS
        // layer's or the socket's own text, the scheme a redirect led to).
        Failure failure = Failure::None;
        QString detail;
        // TimedOut: the limit that ran out, the time-out or the deadline.
        int waitedMs = 0;
        // Of a response: how long its Retry-After field asked to wait, in seconds; -1 when it
        // had none (or none that reads as a time).
        int retryAfterSeconds = -1;
        // Of a response: every request of the fetch went over a connection that carries many
        // fetches at once as streams (HTTP/2), so that its host can take more of them at a time
        // without another connection.
        bool multiplexed = false;
    };

    // Takes the next piece of the body. Returning false ends the fetch early; the page then
    // counts as arrived.
    using Piece = std::function<bool(QByteArrayView piece)>;
    // Called once, at the end. The callee may destroy the Transfer from inside it.
    using Done = std::function<void(const Result& result)>;

    // One fetch in flight. Destroying it ends the fetch at once; Done is then never called.
    class Transfer
    {
    public:
        virtual ~Transfer() = default;
    };

    virtual ~PageFetch() = default;

    // Starts fetching the address as it is. The callbacks always come later, from the event
    // loop, never from inside start itself.
    [[nodiscard]] virtual std::unique_ptr<Transfer>
    start(const QString& address, const Options& options, Piece piece, Done done) = 0;
};

// HTTP on libcurl, asynchronously on the calling (user-interface) thread: curl's multi
// interface driven by the Qt event loop (curl's sockets watched from the loop, and one timer).
// Connections are kept alive and reused between fetches, HTTP/2 is used where a TLS server
// offers it (fetches to a host whose first connection is still being made wait for it, and
// go as its streams where it turns out to speak HTTP/2), and the proxies named by http_proxy,
// https_proxy, all_proxy and no_proxy are used
// as curl reads them. Compressed bodies are asked for and handed over decoded. A response head
// is read up to a bound, and redirects are followed here, between web addresses only, never
// from https to http.
class CurlPageFetch final : public PageFetch
{
public:
    // How curl's sockets are watched: all in one epoll set behind a single socket notifier
    // (Linux only), or each by socket notifiers of its own, as the event loop of every
    // platform can.
    enum class SocketWatching { EpollSet, Notifiers };
    // The ways this platform has, each with its name ("epoll set", "socket notifiers").
    static QList<std::pair<SocketWatching, const char*>> socketWatchings();

    // What a fetch object is made with; the defaults are the program's.
    struct Setup
    {
        // Where the platform lacks the epoll set, notifiers serve whatever is asked.
        SocketWatching watching = SocketWatching::EpollSet;
        // Where host names are looked up: empty for the system's resolver, or the address of
        // a DNS-over-HTTPS resolver on this machine, a test's own, whose certificate is taken
        // as it is: the tests' look-ups never leave the machine.
        QString resolver;
    };

    CurlPageFetch();
    explicit CurlPageFetch(const Setup& setup);
    ~CurlPageFetch() override;

    std::unique_ptr<Transfer> start(const QString& address, const Options& options, Piece piece,
                                    Done done) override;

private:
    std::shared_ptr<CurlMulti> m_multi;
};
