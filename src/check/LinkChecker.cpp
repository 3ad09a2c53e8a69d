#include "check/LinkChecker.h"

#include "check/MarkerScanner.h"
#include "platform/PageFetch.h"

#include <QUrl>

namespace {

// Fetches towards one host are limited together; addresses without one (a mail address)
// share the empty name and fail at once anyway.
QString hostOf(const QString& address)
{
    return QUrl(address).host();
}

// How many rows may wait for their busy host while later rows are looked at. Enough to keep
// the other hosts busy; a bound so that a huge catalogue on one host is not read through in
// one go.
constexpr std::size_t maxWaiting = 256;

} // namespace

struct LinkChecker::Fetch
{
    QString host;
    MarkerScanner scanner;
    std::unique_ptr<PageFetch::Transfer> transfer;
};

LinkChecker::LinkChecker(PageFetch& fetch, QObject* parent) : QObject(parent), m_fetch(fetch) {}

// Destroying the transfers ends them silently.
LinkChecker::~LinkChecker() = default;

void LinkChecker::start(int count, AddressOf addressOf)
{
    stop();
    m_running = true;
    m_addressOf = std::move(addressOf);
    m_count = count;
    m_next = 0;
    startDue();
    if (m_running && m_active.empty())
        end();
}

void LinkChecker::stop()
{
    if (!m_running)
        return;
    // Destroying the transfers aborts them; none reports back any more.
    m_active.clear();
    m_waiting.clear();
    m_waitingCount = 0;
    m_perHost.clear();
    end();
}

// Fills the free places, rows in ascending order; a row whose host is busy waits for it while
// the rows after it go ahead.
void LinkChecker::startDue()
{
    while (m_running && int(m_active.size()) < std::max(m_limits.parallel, 1)) {
        // The lowest waiting row whose host has room now...
        auto lowest = m_waiting.end();
        for (auto waiting = m_waiting.begin(); waiting != m_waiting.end(); ++waiting) {
            if (hasRoom(waiting->first) &&
                (lowest == m_waiting.end() || *waiting->second.begin() < *lowest->second.begin()))
                lowest = waiting;
        }
        // ...comes before the rows not yet looked at, which all lie after it.
        int row = -1;
        if (lowest != m_waiting.end()) {
            row = *lowest->second.begin();
            lowest->second.erase(lowest->second.begin());
            --m_waitingCount;
            if (lowest->second.empty())
                m_waiting.erase(lowest);
        } else if (m_next < m_count && m_waitingCount < maxWaiting) {
            row = m_next++;
        } else {
            return;
        }
        dispatch(row);
    }
}

bool LinkChecker::hasRoom(const QString& host) const
{
    const auto running = m_perHost.find(host);
    return running == m_perHost.end() || running->second < std::max(m_limits.perHost, 1);
}

void LinkChecker::dispatch(int row)
{
    const QString address = m_addressOf(row);
    const QString host = hostOf(address);
    if (hasRoom(host))
        begin(row, address, host);
    else if (m_waiting[host].insert(row).second)
        ++m_waitingCount;
}

void LinkChecker::begin(int row, const QString& address, const QString& host)
{
    auto fetch = std::make_unique<Fetch>();
    Fetch* f = fetch.get();
    f->host = host;
    ++m_perHost[host];
    m_active.emplace(row, std::move(fetch));

    PageFetch::Options options;
    options.userAgent = Settings::testRunUserAgent();
    options.timeoutMs = m_limits.timeoutMs;
    options.deadlineMs = m_limits.deadlineMs;
    options.byteCap = m_limits.byteCap;
    f->transfer = m_fetch.start(
        address, options,
        // Once the marker is found the rest of the page cannot change the mark.
        [f](QByteArrayView piece) { return !f->scanner.feed(piece); },
        [this, row](PageFetch::Outcome outcome) {
            fetched(row, outcome == PageFetch::Outcome::Arrived);
        });
}

void LinkChecker::fetched(int row, bool arrived)
{
    auto node = m_active.extract(row);
    if (node.empty())
        return;
    const Fetch& fetch = *node.mapped();
    if (--m_perHost[fetch.host] <= 0)
        m_perHost.erase(fetch.host);
    CheckOutcome outcome;
    outcome.arrived = arrived;
    outcome.markerFound = fetch.scanner.found();
    emit checked(row, outcome);

    startDue();
    if (m_running && m_active.empty() && m_waiting.empty() && m_next >= m_count)
        end();
}

void LinkChecker::end()
{
    m_running = false;
    emit finished();
}
