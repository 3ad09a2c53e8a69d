#include "platform/PageFetch.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkCookie>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <utility>

// Each fetch is an HTTP/1.1 exchange of its own on a connection of its own, read here as it
// comes in. QNetworkAccessManager (Qt 6.4) was no match for hostile pages: it reads a response
// head a byte at a time and without a bound, so one 50 MB header line held its network thread,
// and every other fetch of the run, for a minute; a broken connection failed every request
// queued for its host; and it inflated compressed bodies ahead of the reader.

namespace {

// What one read takes from the socket at most, and what the socket may buffer ahead of us:
// the memory a fetch needs, however long the body.
constexpr qint64 pieceSize = 64 * 1024;
// A response head (status line and header fields) larger than this is no page to test; real
// ones stay far below it even with many cookies.
constexpr qsizetype maxHeadSize = 64 * 1024;
// A chunk-size line of a chunked body, extensions included.
constexpr qsizetype maxChunkLine = 1024;
// Redirects followed at most before a fetch counts as lost in them.
constexpr int maxRedirects = 20;

using Failure = PageFetch::Failure;

bool isHttpAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where the blank line that ends a response head ends, searching from from, or -1.
qsizetype headEnd(const QByteArray& bytes, qsizetype from)
{
    for (qsizetype i = bytes.indexOf('\n', from); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            return i + 2;
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

struct Head
{
    int status = 0;
    std::optional<qint64> length;
    bool chunked = false;
    QByteArray location;
    QList<QByteArray> setCookies;
};

std::optional<Head> parseHead(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    // A stray line end before the status line is tolerated, as browsers do.
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    if (lines.isEmpty())
        return std::nullopt;

    // "HTTP/1.1 200 OK"
    const QByteArray statusLine = lines.first().trimmed();
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ')
        return std::nullopt;
    bool ok = false;
    Head head;
    head.status = statusLine.mid(9, 3).toInt(&ok);
    if (!ok || head.status < 100 || head.status > 999)
        return std::nullopt;

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            const qint64 length = value.toLongLong(&ok);
            if (!ok || length < 0 || (head.length && *head.length != length))
                return std::nullopt;
            head.length = length;
        } else if (name == "transfer-encoding") {
            head.chunked = value.toLower().split(',').last().trimmed() == "chunked";
        } else if (name == "location") {
            head.location = value;
        } else if (name == "set-cookie") {
            head.setCookies.append(value);
        }
    }
    return head;
}

class QtTransfer final : public PageFetch::Transfer
{
public:
    QtTransfer(const PageFetch::Options& options, PageFetch::Piece piece, PageFetch::Done done)
        : m_options(options), m_piece(std::move(piece)), m_done(std::move(done))
    {
        m_silence.setSingleShot(true);
        m_silence.setInterval(m_options.timeoutMs);
        QObject::connect(&m_silence, &QTimer::timeout, &m_receiver,
                         [this] { timedOut(m_options.timeoutMs); });
        // A server that trickles a byte now and then never falls silent: it is ended here,
        // the page judged as far as it came.
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_receiver, [this] {
            if (m_phase == Phase::Body)
                end(PageFetch::Outcome::Arrived);
            else
                timedOut(m_options.deadlineMs);
        });
    }

    ~QtTransfer() override { dropSocket(); }

    // Begins from the event loop, so that no callback comes from inside start.
    void fetch(const QUrl& url)
    {
        m_visited.append(visitOf(url));
        m_deadline.start(m_options.deadlineMs);
        QTimer::singleShot(0, &m_receiver, [this, url] { request(url); });
    }

    // Fails from the event loop, as a real fetch would.
    void failSoon(Failure why)
    {
        QTimer::singleShot(0, &m_receiver, [this, why] { fail(why); });
    }

private:
    enum class Phase { Head, Body };
    // How the end of the body is known.
    enum class Framing { UntilClose, Length, Chunked };
    enum class Chunk { Size, Data, AfterData };

    // Connects and asks for url. Called only from the event loop, and it does nothing after
    // connecting: a socket may report a failure from inside connectToHost, and the callee of
    // Done may then destroy this transfer.
    void request(const QUrl& url)
    {
        m_url = url;
        m_phase = Phase::Head;
        m_head.clear();
        m_searchFrom = 0;

        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        // Nothing of a link may end the request line or add a header field to it.
        for (const char c : std::as_const(target)) {
            if (uchar(c) <= 0x20 || uchar(c) >= 0x7f) {
                fail(Failure::NoWebAddress);
                return;
            }
        }
        const QByteArray cookies = cookieHeader(url);
        m_request = "GET " + target + " HTTP/1.1\r\nHost: " +
                    url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1() +
                    (cookies.isEmpty() ? QByteArray() : "\r\nCookie: " + cookies) +
                    "\r\nUser-Agent: " + m_options.userAgent +
                    // Only the bytes as they are: an inflated body would not be bounded by
                    // what was read.
                    "\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
                    // One connection per fetch: nothing another page does to a connection
                    // can touch this one.
                    "Connection: close\r\n\r\n";

        const bool tls = url.scheme() == QLatin1String("https");
        if (tls && !QSslSocket::supportsSsl()) {
            fail(Failure::Tls, QStringLiteral("no TLS library on this system"));
            return;
        }
        QTcpSocket* socket = tls ? new QSslSocket : new QTcpSocket;
        m_socket = socket;
        socket->setReadBufferSize(pieceSize);
        if (tls)
            QObject::connect(static_cast<QSslSocket*>(socket), &QSslSocket::encrypted, &m_receiver,
                             [this] { send(); });
        else
            QObject::connect(socket, &QTcpSocket::connected, &m_receiver, [this] { send(); });
        QObject::connect(socket, &QTcpSocket::readyRead, &m_receiver, [this] {
            m_silence.start();
            receive();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, &m_receiver, [this] { closed(); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, &m_receiver,
                         [this](QAbstractSocket::SocketError error) { socketError(error); });
        m_silence.start();

        const QString host = url.host(QUrl::FullyEncoded);
        const quint16 port = quint16(url.port(tls ? 443 : 80));
        if (tls)
            static_cast<QSslSocket*>(socket)->connectToHostEncrypted(host, port);
        else
            socket->connectToHost(host, port);
    }

    void send()
    {
        m_silence.start();
        m_socket->write(m_request);
    }

    // Takes in what has arrived; false once the transfer has ended (it may be gone then).
    bool receive()
    {
        for (;;) {
            if (m_phase == Phase::Head) {
                const qsizetype headLength = headEnd(m_head, m_searchFrom);
                if (headLength < 0) {
                    if (m_head.size() > maxHeadSize)
                        return fail(Failure::HeadTooLarge);
                    m_searchFrom = std::max<qsizetype>(0, m_head.size() - 2);
                    if (!m_socket || m_socket->bytesAvailable() <= 0)
                        return true;
                    m_head += m_socket->read(pieceSize);
                    continue;
                }
                if (headLength > maxHeadSize)
                    return fail(Failure::HeadTooLarge);
                if (!takeHead(headLength))
                    return false;
                continue;
            }
            QByteArray data = std::exchange(m_bodyStart, QByteArray());
            if (data.isEmpty()) {
                if (!m_socket || m_socket->bytesAvailable() <= 0)
                    return true;
                data = m_socket->read(pieceSize);
            }
            if (!takeBody(data))
                return false;
        }
    }

    // The head, the first length bytes of m_head, has come in whole.
    bool takeHead(qsizetype length)
    {
        const std::optional<Head> head = parseHead(m_head.left(length));
        if (!head)
            return fail(Failure::BadResponse);
        if (head->status < 200) {
            // "100 Continue" and the like come before the real answer; a switch to another
            // protocol was never asked for.
            if (head->status == 101)
                return fail(Failure::BadResponse);
            m_head.remove(0, length);
            m_searchFrom = 0;
            return true;
        }
        if (isRedirect(head->status) && !head->location.isEmpty())
            return redirect(head->location, head->setCookies);

        m_status = head->status;
        m_phase = Phase::Body;
        m_bodyStart = m_head.mid(length);
        m_head.clear();
        if (head->status == 204 || head->status == 304) {
            end(PageFetch::Outcome::Arrived);
            return false;
        }
        if (head->chunked) {
            m_framing = Framing::Chunked;
            m_chunk = Chunk::Size;
        } else if (head->length) {
            m_framing = Framing::Length;
            m_left = *head->length;
            if (m_left == 0) {
                end(PageFetch::Outcome::Arrived);
                return false;
            }
        } else {
            m_framing = Framing::UntilClose;
        }
        return true;
    }

    // Follows a redirect only to another web address, never from https to http, never round
    // in a loop: a redirect that is not followed is a failed fetch, not a page.
    bool redirect(const QByteArray& location, const QList<QByteArray>& setCookies)
    {
        const QUrl target = m_url.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode))
                                .adjusted(QUrl::RemoveFragment);
        if (!isHttpAddress(target))
            return fail(Failure::RedirectNotWeb, target.scheme());
        if (m_url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http"))
            return fail(Failure::RedirectLessSafe);
        keepCookies(setCookies);
        // The same address asked for again with the same cookies can only go round again.
        const QString visit = visitOf(target);
        if (m_visited.contains(visit))
            return fail(Failure::RedirectLoop);
        m_visited.append(visit);
        if (++m_redirects > maxRedirects)
            return fail(Failure::TooManyRedirects);
        dropSocket();
        QTimer::singleShot(0, &m_receiver, [this, target] { request(target); });
        return false;
    }

    // Some sites send a first visitor round once to set a cookie and look for it on the way
    // back: the cookies set along one fetch's redirects go with its later requests to the same
    // host.
    void keepCookies(const QList<QByteArray>& setCookies)
    {
        QMap<QByteArray, QByteArray>& jar = m_cookies[m_url.host()];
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

    QByteArray cookieHeader(const QUrl& url) const
    {
        QByteArrayList pairs;
        const QMap<QByteArray, QByteArray> jar = m_cookies.value(url.host());
        for (auto cookie = jar.begin(); cookie != jar.end(); ++cookie)
            pairs.append(cookie.key() + '=' + cookie.value());
        return pairs.join("; ");
    }

    QString visitOf(const QUrl& url) const
    {
        return url.adjusted(QUrl::RemoveFragment).toString() + u'\n' +
               QString::fromLatin1(cookieHeader(url));
    }

    bool takeBody(QByteArrayView data)
    {
        switch (m_framing) {
        case Framing::UntilClose:
            return deliver(data);
        case Framing::Length: {
            const qsizetype n = qsizetype(std::min<qint64>(m_left, data.size()));
            if (!deliver(data.first(n)))
                return false;
            m_left -= n;
            if (m_left > 0)
                return true;
            end(PageFetch::Outcome::Arrived);
            return false;
        }
        case Framing::Chunked:
            return takeChunked(data);
        }
        return true;
    }

    bool takeChunked(QByteArrayView data)
    {
        while (!data.isEmpty()) {
            if (m_chunk == Chunk::Data) {
                const qsizetype n = qsizetype(std::min<qint64>(m_left, data.size()));
                if (!deliver(data.first(n)))
                    return false;
                data = data.sliced(n);
                m_left -= n;
                if (m_left == 0)
                    m_chunk = Chunk::AfterData;
                continue;
            }
            // A line: the chunk's size, or the line end after its data.
            const qsizetype lineEnd = data.indexOf('\n');
            const QByteArrayView part = lineEnd < 0 ? data : data.first(lineEnd);
            if (m_line.size() + part.size() > maxChunkLine)
                return fail(Failure::BadResponse);
            m_line += part;
            if (lineEnd < 0)
                return true;
            data = data.sliced(lineEnd + 1);
            QByteArray line = std::exchange(m_line, QByteArray()).trimmed();
            if (m_chunk == Chunk::AfterData) {
                if (!line.isEmpty())
                    return fail(Failure::BadResponse);
                m_chunk = Chunk::Size;
                continue;
            }
            if (const qsizetype extensions = line.indexOf(';'); extensions >= 0)
                line = line.left(extensions).trimmed();
            bool ok = false;
            const qint64 size = line.toLongLong(&ok, 16);
            if (line.isEmpty() || !ok || size < 0)
                return fail(Failure::BadResponse);
            // The last chunk: the page is whole, whatever trailer fields follow.
            if (size == 0) {
                end(PageFetch::Outcome::Arrived);
                return false;
            }
            m_left = size;
            m_chunk = Chunk::Data;
        }
        return true;
    }

    // Hands over a piece of the body; false once the rest is not wanted and the transfer
    // has ended.
    bool deliver(QByteArrayView bytes)
    {
        const qint64 room = m_options.byteCap - m_read;
        if (bytes.size() > room)
            bytes = bytes.first(qsizetype(std::max<qint64>(room, 0)));
        m_read += bytes.size();
        if ((!bytes.isEmpty() && !m_piece(bytes)) || m_read >= m_options.byteCap) {
            end(PageFetch::Outcome::Arrived);
            return false;
        }
        return true;
    }

    // The server closed the connection: the end of a body that runs until then, a broken
    // page otherwise. What was still buffered is taken in first.
    void closed()
    {
        if (!receive())
            return;
        if (m_phase == Phase::Body && m_framing == Framing::UntilClose)
            end(PageFetch::Outcome::Arrived);
        else
            fail(Failure::Broken);
    }

    void socketError(QAbstractSocket::SocketError error)
    {
        // Qt's own words, for the failures that have more to say than their kind.
        const QString text = m_socket ? m_socket->errorString() : QString();
        switch (error) {
        case QAbstractSocket::RemoteHostClosedError:
            closed();
            return;
        case QAbstractSocket::HostNotFoundError:
            fail(Failure::HostNotFound);
            return;
        case QAbstractSocket::ConnectionRefusedError:
            fail(Failure::Refused);
            return;
        case QAbstractSocket::SocketTimeoutError:
            timedOut(m_options.timeoutMs);
            return;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            fail(Failure::Tls, text);
            return;
        case QAbstractSocket::ProxyAuthenticationRequiredError:
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
        case QAbstractSocket::ProxyNotFoundError:
        case QAbstractSocket::ProxyProtocolError:
            fail(Failure::Proxy, text);
            return;
        default:
            fail(Failure::Network, text);
            return;
        }
    }

    void timedOut(int limitMs)
    {
        m_result.waitedMs = limitMs;
        fail(Failure::TimedOut);
    }

    // Always false, for the callers that end with it.
    bool fail(Failure why, const QString& detail = QString())
    {
        m_result.failure = why;
        m_result.detail = detail;
        end(PageFetch::Outcome::Failed);
        return false;
    }

    void end(PageFetch::Outcome outcome)
    {
        m_silence.stop();
        m_deadline.stop();
        dropSocket();
        m_result.outcome = outcome;
        if (outcome == PageFetch::Outcome::Arrived) {
            m_result.status = m_status;
            if (m_redirects > 0)
                m_result.redirectedTo = m_url.toString(QUrl::FullyEncoded);
        }
        // Last: the callee may destroy this transfer.
        const PageFetch::Done done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(m_result);
    }

    void dropSocket()
    {
        if (!m_socket)
            return;
        QObject::disconnect(m_socket, nullptr, &m_receiver, nullptr);
        // Deleted later: this may run inside one of the socket's own signals.
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }

    PageFetch::Options m_options;
    PageFetch::Piece m_piece;
    PageFetch::Done m_done;
    // Receives the timers' and the socket's signals; destroying it with the transfer cuts
    // them off.
    QObject m_receiver;
    QTimer m_silence;
    QTimer m_deadline;
    QPointer<QTcpSocket> m_socket;

    QUrl m_url;
    // Each address asked for, with the cookies it was asked with.
    QStringList m_visited;
    // Set along the redirects, by host.
    QHash<QString, QMap<QByteArray, QByteArray>> m_cookies;
    int m_redirects = 0;
    QByteArray m_request;

    Phase m_phase = Phase::Head;
    QByteArray m_head;
    qsizetype m_searchFrom = 0;
    // Body bytes that came in with the head.
    QByteArray m_bodyStart;
    Framing m_framing = Framing::UntilClose;
    Chunk m_chunk = Chunk::Size;
    QByteArray m_line;
    // Of the body or of the current chunk.
    qint64 m_left = 0;
    qint64 m_read = 0;
    int m_status = 0;

    PageFetch::Result m_result;
};

} // namespace

QtPageFetch::QtPageFetch() = default;

QtPageFetch::~QtPageFetch() = default;

std::unique_ptr<PageFetch::Transfer>
QtPageFetch::start(const QString& address, const Options& options, Piece piece, Done done)
{
    auto transfer = std::make_unique<QtTransfer>(options, std::move(piece), std::move(done));
    // Only web pages are fetched: a mail address, a file path or a local file URL has no page
    // to test, and the run must not read local files.
    const QUrl url(address);
    if (isHttpAddress(url))
        transfer->fetch(url);
    else
        transfer->failSoon(Failure::NoWebAddress);
    return transfer;
}
