#pragma once

#include "platform/PageFetch.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// A page fetch that leaves the machine for nothing: every fetch started waits until the test
// ends it, with a page or a failure, and knows whether its owner has dropped it meanwhile. For
// fast tests of what the callers do with fetches; the real fetch has tests of its own.
class FakePageFetch final : public PageFetch
{
public:
    struct Fetch
    {
        QString address;
        Options options;
        Piece piece;
        Done done;
        // The caller still holds the transfer, and no end has been told.
        bool alive = true;
    };

    std::unique_ptr<Transfer> start(const QString& address, const Options& options, Piece piece,
                                    Done done) override;

    // Every fetch started, in order.
    std::vector<std::shared_ptr<Fetch>> started;
    // Fetches started and neither ended nor dropped.
    int inFlight() const;
    // The most there were at once, overall and to one address's host.
    int maxInFlight = 0;
    // The pages answered came over HTTP/2, as streams of one connection.
    bool answersMultiplexed = false;
    int maxInFlightTo(const QString& host) const;

    // Ends fetch i (a running one) with a page: its body in pieces of at most pieceSize bytes,
    // as far as the caller wants it, then the end. Returns the bytes the caller took.
    qint64 answer(std::size_t i, int status, const QByteArray& body = QByteArray(),
                  int retryAfterSeconds = -1, qsizetype pieceSize = 4096);
    // Ends fetch i with a failure.
    void fail(std::size_t i, Failure failure, const QString& detail = QString(), int waitedMs = 0);

private:
    std::vector<std::pair<QString, int>> m_maxPerHost;
};
