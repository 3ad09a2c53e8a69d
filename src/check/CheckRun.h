#pragma once

#include "catalogue/CheckOutcome.h"
#include "check/ArchiveLookup.h"
#include "check/LinkChecker.h"
#include "check/RunHistory.h"

#include <QHash>
#include <QObject>
#include <QString>

class LinkHistory;
class PageFetch;

// A link test as the window's Test and zlmr check run it: the link checker's fetches, each
// row's outcome added to the history of the links with what the history knows of it, and,
// when asked for, links found alive lately taken from the history instead of fetched and the
// archive's copy of each dead page looked up.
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
    // Whether the archive is asked for the copy of each dead page, and which one (see
    // ArchiveLookup::setService). From the next row on.
    void setArchive(bool ask) { m_archiving = ask; }
    bool archiving() const { return m_archiving; }
    void setArchiveService(const QString& service) { m_archive.setService(service); }
    void setArchiveLimits(const ArchiveLookup::Limits& limits) { m_archive.setLimits(limits); }
    // An outcome checked() reports now has archived() to follow.
    bool willArchive(const CheckOutcome& outcome) const { return m_archiving && outcome.dead(); }

    // From start() until the last row and the last look-up in the archive are done.
    bool isRunning() const { return m_running; }
    // As LinkChecker::start and stop; a stopped run keeps what it found in the history.
    void start(int count, AddressOf addressOf);
    void stop();

signals:
    void checked(int row, const CheckOutcome& outcome);
    // The same outcome with what the archive said of it (see willArchive); after a stop, as
    // it was.
    void archived(int row, const CheckOutcome& outcome);
    void finished();
    // The history cannot be kept; at most once for the life of the run object.
    void historyProblem(const QString& text);

private:
    void endIfDone();

    LinkChecker m_checker;
    ArchiveLookup m_archive;
    bool m_running = false;
    bool m_archiving = false;
    Limits m_limits;
    RunHistory m_history;
    AddressOf m_addressOf;
    qint64 m_skipRecentMs = 0;
    // The link each row in the checker's hands was last read as: the one it reports on.
    QHash<int, QString> m_links;
};
