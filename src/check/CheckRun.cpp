#include "check/CheckRun.h"

CheckRun::CheckRun(PageFetch& fetch, QObject* parent)
    : QObject(parent), m_checker(fetch), m_history(nullptr)
{
    connect(&m_history, &RunHistory::problem, this, &CheckRun::historyProblem);
    connect(&m_checker, &LinkChecker::checked, this, [this](int row, CheckOutcome outcome) {
        const QString link = m_links.take(row);
        if (outcome.failure != CheckOutcome::Failure::Recent)
            m_history.record(link, outcome);
        emit checked(row, outcome);
    });
    connect(&m_checker, &LinkChecker::finished, this, [this] {
        m_links.clear();
        m_history.end();
        emit finished();
    });
}

CheckRun::~CheckRun() = default;

void CheckRun::setHistory(LinkHistory* history)
{
    m_history.setHistory(history);
}

void CheckRun::start(int count, AddressOf addressOf)
{
    stop();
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
}

void CheckRun::stop()
{
    m_checker.stop();
}
