#pragma once

#include "ui/Settings.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <set>

class frmZelmora;

// The Test command: fetches every link of the open catalogue and marks its number "+" when
// the page arrived without the error marker, "-" when it carries it. The fetches run in the
// background, several at a time, so the window stays usable throughout.
class LinkTestRun final : public QObject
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

    explicit LinkTestRun(frmZelmora& window);
    ~LinkTestRun() override;

    // From the click on Test until the run's last step.
    bool isRunning() const { return m_running; }

    // The settings' limits unless changed; a change applies from the next run on.
    const Limits& limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }

public slots:
    // Starts a run, or stops the one in progress.
    void mnuTest_Click();
    // Ends a run at once: nothing is left fetching, unfinished rows stay unmarked, and the
    // run ends as usual (check mark set, toolbar button enabled). Does nothing between runs.
    void stop();

signals:
    // A run has ended, however it ended.
    void finished();

private:
    struct Fetch;

    void startDue();
    bool hasRoom(const QString& host) const;
    void dispatch(int row);
    void begin(int row, const QString& address, const QString& host);
    void fetched(int row, bool arrived);
    void end();

    frmZelmora& m_window;
    Limits m_limits;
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
