#pragma once

#include "Settings.h"
#include "check/CheckOutcome.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>

class PageFetch;

// Fetches the links of rows 0 to N - 1 and reports what each fetch found. The fetches run in
// the background on the calling thread, several at a time within the limits, rows in
// ascending order as far as the limits allow; nothing is blocked meanwhile.
class LinkChecker final : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        int timeoutMs = Settings::testRunTimeoutMs;
        int deadlineMs = Settings::testRunDeadlineMs;
        qint64 byteCap = Settings::testRunByteCap;
        int parallel = Settings::testRunParallel;
        int perHost = Settings::testRunPerHost;
    };

    // The address of a row, asked for when its fetch begins: a row changed while it waited
    // is fetched as it is then.
    using AddressOf = std::function<QString(int row)>;

    explicit LinkChecker(PageFetch& fetch, QObject* parent = nullptr);
    ~LinkChecker() override;

    // The settings' limits unless changed; a change applies from the next run on.
    const Limits& limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }

    bool isRunning() const { return m_running; }

    // Checks rows 0 to count - 1. With no rows it finishes at once.
    void start(int count, AddressOf addressOf);
    // Ends a run at once: nothing is left fetching, and rows not yet reported are never
    // reported. finished() follows. Does nothing between runs.
    void stop();

signals:
    // Each row whose fetch ended, once per run, in the order the fetches ended.
    void checked(int row, const CheckOutcome& outcome);
    // The run has ended, however it ended.
    void finished();

private:
    struct Fetch;

    void startDue();
    bool hasRoom(const QString& host) const;
    void dispatch(int row);
    void begin(int row, const QString& address, const QString& host);
    void fetched(int row, bool arrived);
    void end();

    PageFetch& m_fetch;
    Limits m_limits;
    AddressOf m_addressOf;
    bool m_running = false;
    // Rows 0 to m_count - 1 are covered; m_next is the lowest row not yet looked at.
    int m_count = 0;
    int m_next = 0;
    std::map<int, std::unique_ptr<Fetch>> m_active;
    std::map<QString, int> m_perHost;
    // Rows whose host was busy when their turn came, lowest first.
    std::map<QString, std::set<int>> m_waiting;
    std::size_t m_waitingCount = 0;
};
