#include "support/FakePageFetch.h"

#include <QUrl>

#include <algorithm>

namespace {

class FakeTransfer final : public PageFetch::Transfer
{
public:
    explicit FakeTransfer(std::shared_ptr<FakePageFetch::Fetch> fetch) : m_fetch(std::move(fetch))
    {
    }
    // Dropping the transfer cancels the fetch: a later answer gives -1, a later fail does nothing,
    // and neither runs a callback.
    ~FakeTransfer() override { m_fetch->alive = false; }

private:
    std::shared_ptr<FakePageFetch::Fetch> m_fetch;
};

QString hostOf(const QString& address)
{
    return QUrl(address).host();
}

} // namespace

std::unique_ptr<PageFetch::Transfer>
FakePageFetch::start(const QString& address, const Options& options, Piece piece, Done done)
{
    auto fetch = std::make_shared<Fetch>();
    fetch->address = address;
    fetch->options = options;
    fetch->piece = std::move(piece);
    fetch->done = std::move(done);
    started.push_back(fetch);
    // Counted after the push_back, so that the new fetch is included: started beside two live
    // ones, it raises the peak to 3.
    maxInFlight = std::max(maxInFlight, inFlight());
    const QString host = hostOf(address);
    int toHost = 0;
    for (const auto& f : started)
        toHost += f->alive && hostOf(f->address) == host ? 1 : 0;
    auto known = std::find_if(m_maxPerHost.begin(), m_maxPerHost.end(),
                              [&](const auto& entry) { return entry.first == host; });
    if (known == m_maxPerHost.end())
        m_maxPerHost.emplace_back(host, toHost);
    else
        known->second = std::max(known->second, toHost);
    return std::make_unique<FakeTransfer>(fetch);
}

int FakePageFetch::inFlight() const
{
    return int(std::count_if(started.begin(), started.end(),
                             [](const auto& fetch) { return fetch->alive; }));
}

int FakePageFetch::maxInFlightTo(const QString& host) const
{
    for (const auto& [name, count] : m_maxPerHost)
        if (name == host)
            return count;
    return 0;
}

qint64 FakePageFetch::answer(std::size_t i, int status, const QByteArray& body,
                             int retryAfterSeconds, qsizetype pieceSize)
{
    const std::shared_ptr<Fetch> fetch = started.at(i);
    if (!fetch->alive)
        return -1;
    qint64 taken = 0;
    for (qsizetype at = 0; at < body.size(); at += pieceSize) {
        const QByteArrayView piece =
            QByteArrayView(body).sliced(at).first(std::min(pieceSize, body.size() - at));
        taken += piece.size();
        if (!fetch->piece(piece))
            break;
    }
    Result result;
    result.outcome = Outcome::Arrived;
    result.status = status;
    result.retryAfterSeconds = retryAfterSeconds;
    result.multiplexed = answersMultiplexed;
    fetch->alive = false;
    const Done done = fetch->done;
    done(result);
    return taken;
}

void FakePageFetch::fail(std::size_t i, Failure failure, const QString& detail, int waitedMs)
{
    const std::shared_ptr<Fetch> fetch = started.at(i);
    if (!fetch->alive)
        return;
    Result result;
    result.outcome = Outcome::Failed;
    result.failure = failure;
    result.detail = detail;
    result.waitedMs = waitedMs;
    fetch->alive = false;
    const Done done = fetch->done;
    done(result);
}
