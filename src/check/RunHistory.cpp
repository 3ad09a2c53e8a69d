#include "check/RunHistory.h"

#include "check/HistoryWriter.h"

#include <QDateTime>
#include <QHashFunctions>

#include <algorithm>

namespace {

// What a run found is written when this many links wait, or this long after the first of
// them: a run cut short loses at most that, and a write costs one transaction per batch.
constexpr std::size_t batchSize = 4096;
constexpr int batchMs = 2'000;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

RunHistory::RunHistory(LinkHistory* history, QObject* parent) : QObject(parent), m_history(history)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(batchMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &RunHistory::flush);
}

RunHistory::~RunHistory()
{
    end();
}

void RunHistory::setHistory(LinkHistory* history)
{
    end();
    m_writer.reset();
    m_history = history;
    m_usable = false;
}

void RunHistory::begin()
{
    end();
    m_failedThisRun.clear();
    m_seen.clear();
    m_usable = m_history != nullptr;
    m_opened = false;
}

bool RunHistory::opened()
{
    if (!m_usable)
        return false;
    if (m_opened)
        return true;
    // Opened (and made) at the first link it is asked about: a run of mail addresses makes no
    // history.
    m_opened = true;
    if (const Result<void> open = m_history->open(); !open) {
        m_usable = false;
        tell(open.error());
        return false;
    }
    if (!m_writer)
        m_writer = std::make_unique<HistoryWriter>(m_history->connection());
    return true;
}

void RunHistory::tellWriteError()
{
    if (!m_writer)
        return;
    if (const Result<void> written = m_writer->takeResult(); !written) {
        m_writeFailed = true;
        tell(written.error());
    }
}

void RunHistory::tell(const QString& error)
{
    if (m_told)
        return;
    m_told = true;
    emit problem(QStringLiteral("the history of the links (%1) cannot be kept: %2")
                     .arg(m_history ? m_history->location() : QString(), error));
}

namespace {

// Bits of the filter of the links recorded in a run: 128 KiB.
constexpr std::size_t seenBits = std::size_t(1) << 20;

} // namespace

bool RunHistory::seen(const QString& link, bool mark)
{
    if (m_seen.empty())
        m_seen.assign(seenBits / 64, 0);
    const std::size_t hash = qHash(link);
    bool found = true;
    for (const std::size_t bit : {hash % seenBits, (hash >> 32) % seenBits}) {
        quint64& word = m_seen[bit / 64];
        const quint64 one = quint64(1) << (bit % 64);
        found = found && (word & one) != 0;
        if (mark)
            word |= one;
    }
    return found;
}

std::optional<LinkHistory::Record> RunHistory::previous(const QString& link)
{
    // Most failing links were not met before in this run: the history has their record as
    // it was, without a look through what this run has yet to write.
    if (!seen(link, false))
        return lookUp(link);
    // Found earlier in this run, and not written yet.
    const auto pending =
        std::find_if(m_pending.rbegin(), m_pending.rend(),
                     [&link](const LinkHistory::Entry& e) { return e.link == link; });
    if (pending != m_pending.rend())
        return pending->record;
    // What the writer still holds of this run is read once it is written.
    if (m_writer) {
        m_writer->wait();
        tellWriteError();
    }
    return lookUp(link);
}

std::optional<LinkHistory::Record> RunHistory::lookUp(const QString& link)
{
    Result<std::optional<LinkHistory::Record>> found = m_history->find(link);
    if (!found) {
        tell(found.error());
        return std::nullopt;
    }
    return *std::move(found);
}

void RunHistory::record(const QString& link, CheckOutcome& outcome)
{
    const bool alive = outcome.mark() == QChar(u'+');
    if ((!alive && !outcome.dead()) || !opened())
        return;
    const qint64 at = now();
    LinkHistory::Record record;
    if (alive) {
        record.lastChecked = at;
        record.lastAlive = at;
        record.movedTo = outcome.moved ? outcome.finalAddress : QString();
    } else {
        record = previous(link).value_or(LinkHistory::Record());
        // A link met twice in one run (in two catalogues, say) failed in one run, not two.
        if (!m_failedThisRun.contains(link) || record.failedRuns == 0) {
            if (record.failedRuns == 0)
                record.failingSince = at;
            ++record.failedRuns;
            m_failedThisRun.insert(link);
        }
        record.lastChecked = at;
    }
    outcome.lastChecked = record.lastChecked;
    outcome.failingSince = record.failingSince;
    outcome.failedRuns = record.failedRuns;
    seen(link, true);
    m_pending.push_back(LinkHistory::Entry{link, std::move(record)});
    if (m_pending.size() >= batchSize)
        flush();
    else if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

std::optional<CheckOutcome> RunHistory::recent(const QString& link, qint64 withinMs)
{
    if (!opened())
        return std::nullopt;
    const std::optional<LinkHistory::Record> found = lookUp(link);
    if (!found)
        return std::nullopt;
    const LinkHistory::Record& record = *found;
    if (record.lastChecked <= 0 || record.lastAlive != record.lastChecked ||
        now() - record.lastChecked > withinMs)
        return std::nullopt;
    CheckOutcome outcome = CheckOutcome::failed(CheckOutcome::Failure::Recent);
    outcome.lastChecked = record.lastChecked;
    outcome.finalAddress = record.movedTo;
    outcome.moved = !record.movedTo.isEmpty();
    return outcome;
}

void RunHistory::flush()
{
    m_flushTimer.stop();
    tellWriteError();
    if (m_pending.empty() || m_writeFailed || !m_writer)
        return;
    m_writer->write(std::move(m_pending));
    m_pending = {};
    m_pending.reserve(batchSize);
}

void RunHistory::end()
{
    m_writeFailed = false;
    flush();
    if (m_writer) {
        m_writer->wait();
        tellWriteError();
    }
    m_pending.clear();
    m_writeFailed = false;
}
