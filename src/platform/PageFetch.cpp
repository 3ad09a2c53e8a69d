#include "platform/PageFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// What one read takes from the reply at most, and what the reply may buffer ahead of us: the
// memory a fetch needs, however long the body.
constexpr qint64 pieceSize = 64 * 1024;

bool isHttpAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool hasStatus(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Did a response come back? Any HTTP status brings a page, and that page is looked at like
// any other, whatever error Qt makes of the status (400 and 418 are "protocol" errors to Qt,
// 407 a proxy one). Only the network layer's errors bring none: refused, broken, not found,
// timed out, redirected in a loop. Qt reports its own time-out as OperationCanceledError: we
// never see our own cancelling here, since we disconnect before we abort, so that error
// always means the time-out.
bool responseArrived(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return true;
    const bool networkError =
        error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownNetworkError;
    return hasStatus(reply) && !networkError;
}

class QtTransfer final : public PageFetch::Transfer
{
public:
    QtTransfer(const PageFetch::Options& options, PageFetch::Piece piece, PageFetch::Done done)
        : m_options(options), m_piece(std::move(piece)), m_done(std::move(done))
    {
    }

    ~QtTransfer() override { discardReply(); }

    void fetch(QNetworkAccessManager& manager, const QUrl& url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        // Some servers never finish an HTTP/2 reply with Qt 6.4.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setHeader(QNetworkRequest::UserAgentHeader, m_options.userAgent);
        request.setTransferTimeout(m_options.timeoutMs);

        m_reply = manager.get(request);
        m_reply->setReadBufferSize(pieceSize);
        // Qt's time-out only sees silence: a server that trickles a byte now and then is
        // ended here, the page judged as far as it came.
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_receiver, [this] {
            end(hasStatus(*m_reply) ? PageFetch::Outcome::Arrived : PageFetch::Outcome::Failed);
        });
        m_deadline.start(m_options.deadlineMs);
        QObject::connect(m_reply, &QNetworkReply::readyRead, &m_receiver, [this] {
            if (!readAvailable())
                end(PageFetch::Outcome::Arrived);
        });
        QObject::connect(m_reply, &QNetworkReply::finished, &m_receiver, [this] {
            if (!readAvailable() || responseArrived(*m_reply))
                end(PageFetch::Outcome::Arrived);
            else
                end(PageFetch::Outcome::Failed);
        });
    }

    // Fails from the event loop, as a real fetch would.
    void failSoon()
    {
        QTimer::singleShot(0, &m_receiver, [this] { end(PageFetch::Outcome::Failed); });
    }

private:
    // Hands over what has come in; false once the rest of the body is not wanted.
    bool readAvailable()
    {
        while (m_reply->bytesAvailable() > 0) {
            const qint64 room = m_options.byteCap - m_read;
            if (room <= 0)
                return false;
            const QByteArray bytes = m_reply->read(std::min(room, pieceSize));
            if (bytes.isEmpty())
                break;
            m_read += bytes.size();
            if (!m_piece(bytes))
                return false;
        }
        return m_read < m_options.byteCap;
    }

    void end(PageFetch::Outcome outcome)
    {
        discardReply();
        // Last: the callee may destroy this transfer.
        const PageFetch::Done done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(outcome);
    }

    void discardReply()
    {
        m_deadline.stop();
        if (!m_reply)
            return;
        QObject::disconnect(m_reply, nullptr, &m_receiver, nullptr);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }

    PageFetch::Options m_options;
    PageFetch::Piece m_piece;
    PageFetch::Done m_done;
    // Receives the reply's signals; destroying it with the transfer cuts them off.
    QObject m_receiver;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    qint64 m_read = 0;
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
    if (!isHttpAddress(url)) {
        transfer->failSoon();
        return transfer;
    }
    if (!m_manager)
        m_manager = std::make_unique<QNetworkAccessManager>();
    transfer->fetch(*m_manager, url);
    return transfer;
}
