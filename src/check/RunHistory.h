#pragma once

#include "catalogue/CheckOutcome.h"
#include "platform/LinkHistory.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class HistoryWriter;

// What a run adds to the history of the links, and what the history says of each link the run
// reports: since when it fails and for how many runs, when it was checked. What a run finds
// is kept as it goes, a batch at a time written on a thread of its own, so that a run cut
// short keeps what it found and the run's thread never waits for the disk. A history that
// cannot be opened, read or written is told once, and the run goes on without it.
class RunHistory final : public QObject
{
    Q_OBJECT

public:
    // history: where to keep it; null keeps nothing.
    explicit RunHistory(LinkHistory* history, QObject* parent = nullptr);
    // Writes what is left.
    ~RunHistory() override;

    void setHistory(LinkHistory* history);
    LinkHistory* history() const { return m_history; }

    // A run begins: the history is opened (again, if it could not be before) when the run first
    // needs it.
    void begin();
    // The run found outcome for link: what the history knows after it goes into the outcome,
    // and it is kept. A link not tested, a stopped fetch and one that says nothing of the link
    // (a failing proxy, a busy site) leave the history as it was.
    void record(const QString& link, CheckOutcome& outcome);
    // The link's outcome as the history has it, when it was found alive within the last
    // withinMs: reported in place of a fetch.
    std::optional<CheckOutcome> recent(const QString& link, qint64 withinMs);
    // The run has ended: what it found is written before this returns.
    void end();

signals:
    // The history cannot be kept, in words for the user; at most once.
    void problem(const QString& text);

private:
    // The history is open for this run; it is opened at the first call.
    bool opened();
    void flush();
    // Told once, from the writer too.
    void tell(const QString& error);
    void tellWriteError();
    std::optional<LinkHistory::Record> previous(const QString& link);
    // The link's record in the history; none where it cannot be read, which is told.
    std::optional<LinkHistory::Record> lookUp(const QString& link);
    // Whether the link may have been recorded in this run (never false when it was), and,
    // with mark, that it has been.
    bool seen(const QString& link, bool mark);

    LinkHistory* m_history = nullptr;
    bool m_usable = false;
    bool m_opened = false;
    bool m_told = false;
    // A write failed: what the run finds from then on is tried once more as it ends, not
    // batch after batch while it goes on.
    bool m_writeFailed = false;
    std::unique_ptr<HistoryWriter> m_writer;
    // The links that failed in this run so far.
    QSet<QString> m_failedThisRun;
    // The links recorded in this run, as a filter of bits that may say yes wrongly, but never
    // no: a link it has not seen has nothing pending, nor with the writer.
    std::vector<quint64> m_seen;
    std::vector<LinkHistory::Entry> m_pending;
    QTimer m_flushTimer;
};
