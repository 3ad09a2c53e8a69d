#pragma once

#include "catalogue/CheckOutcome.h"
#include "check/LinkChecker.h"
#include "check/RunHistory.h"

#include <QHash>
#include <QObject>
#include <QString>

class LinkHistory;
class PageFetch;

// A link test as the window's Test and zlmr check run it: the link checker's fetches, each
// row's outcome added to the history of the links with what the history knows of it, and,
// when asked for, links found alive lately taken from the history instead of fetched.
class CheckRun final : public QObject
{
    Q_OBJECT

public:
    using Limits = LinkChecker::Limits;
    using AddressOf = LinkChecker::AddressOf;

    explicit CheckRun(PageFetch& fetch, QObject* parent = nullptr);
    ~CheckRun() override;

    const Limits& limits() const { return m_limits; }
    // From the next run on.
    void setLimits(const Limits& limits) { m_limits = limits; }
    // Where the run keeps what it finds; null keeps nothing. From the next run on.
    void setHistory(LinkHistory* history);
    LinkHistory* history() const { return m_history.history(); }
    // A link the history found alive within this long is not fetched; 0: every link is.
    void setSkipRecent(qint64 ms) { m_skipRecentMs = ms; }

    bool isRunning() const { return m_checker.isRunning(); }
    // As LinkChecker::start and stop; a stopped run keeps what it found in the history.
    void start(int count, AddressOf addressOf);
    void stop();

signals:
    void checked(int row, const CheckOutcome& outcome);
    void finished();
    // The history cannot be kept; at most once for the life of the run object.
    void historyProblem(const QString& text);

private:
    LinkChecker m_checker;
    Limits m_limits;
    RunHistory m_history;
    AddressOf m_addressOf;
    qint64 m_skipRecentMs = 0;
    // The link each row in the checker's hands was last read as: the one it reports on.
    QHash<int, QString> m_links;
};
