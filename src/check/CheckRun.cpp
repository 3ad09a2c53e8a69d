#include "check/CheckRun.h"

namespace {

// The page a link names, as it was fetched.
QString pageOf(const QString& link)
{
    const LinkChecker::Target target = LinkChecker::targetOf(link);
    return target.page ? target.page->address : link;
}

} // namespace

CheckRun::CheckRun(PageFetch& fetch, QObject* parent)
    : QObject(parent), m_checker(fetch), m_archive(fetch), m_history(nullptr)
{
    connect(&m_history, &RunHistory::problem, this, &CheckRun::historyProblem);
    connect(&m_checker, &LinkChecker::checked, this, [this](int row, CheckOutcome outcome) {
        const QString link = m_links.take(row);
        if (outcome.failure != CheckOutcome::Failure::Recent)
            m_history.record(link, outcome);
        emit checked(row, outcome);
        if (willArchive(outcome))
            m_archive.lookUp(row, pageOf(link), outcome);
    });
    connect(&m_archive, &ArchiveLookup::found, this, &CheckRun::archived);
    connect(&m_checker, &LinkChecker::finished, this, [this] {
        m_links.clear();
        m_history.end();
        endIfDone();
    });
    connect(&m_archive, &ArchiveLookup::idle, this, &CheckRun::endIfDone);
}

void CheckRun::endIfDone()
{
    if (!m_running || m_checker.isRunning() || !m_archive.isIdle())
        return;
    m_running = false;
    emit finished();
}

CheckRun::~CheckRun() = default;

void CheckRun::setHistory(LinkHistory* history)
{
    m_history.setHistory(history);
}

void CheckRun::start(int count, AddressOf addressOf)
{
    stop();
    m_running = true;
    m_addressOf = std::move(addressOf);
    m_history.begin();
    Limits limits = m_limits;
    if (m_skipRecentMs > 0)
        limits.known = [this](const QString& link) {
            return m_history.recent(link, m_skipRecentMs);
        };
    m_checker.setLimits(limits);
    m_checker.start(count, [this](int row) {
        QString link = m_addressOf(row);
        m_links.insert(row, link);
        return link;
    });
    endIfDone();
}

void CheckRun::stop()
{
    m_checker.stop();
    m_archive.stop();
    endIfDone();
}
