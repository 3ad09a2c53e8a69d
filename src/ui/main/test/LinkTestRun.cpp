#include "ui/main/test/LinkTestRun.h"

#include "platform/PageFetch.h"
#include "ui/main/NumberColumn.h"
#include "ui/main/PictureButton.h"
#include "ui/main/frmZelmora.h"
#include "ui/main/test/Links.h"
#include "ui/main/test/MarkerScanner.h"

#include <QAction>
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

struct LinkTestRun::Fetch
{
    QString host;
    MarkerScanner scanner;
    std::unique_ptr<PageFetch::Transfer> transfer;
};

LinkTestRun::LinkTestRun(frmZelmora& window) : QObject(&window), m_window(window) {}

// The window's widgets may already be gone here: only the fetches are ended, silently.
LinkTestRun::~LinkTestRun() = default;

void LinkTestRun::mnuTest_Click()
{
    if (m_running) {
        stop();
        return;
    }
    m_running = true;
    m_window.mnuTest->setChecked(false);
    m_window.Picture8->setEnabled(false);

    Services& services = m_window.services();
    if (!Links::IsOnline(*services.connectionState)) {
        services.messageBox->show(&m_window, MessageBox::defaultTitle(),
                                  QStringLiteral("Cannot find server"));
        if (m_running)
            end();
        return;
    }

    // Rows added from now on are not covered.
    m_count = m_window.entryCount();
    m_next = 0;
    startDue();
    if (m_active.empty())
        end();
}

void LinkTestRun::stop()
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
void LinkTestRun::startDue()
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

bool LinkTestRun::hasRoom(const QString& host) const
{
    const auto running = m_perHost.find(host);
    return running == m_perHost.end() || running->second < std::max(m_limits.perHost, 1);
}

void LinkTestRun::dispatch(int row)
{
    // The row's text as it is now: an entry edited while it waited is fetched as edited.
    const QString address = m_window.linkAt(row);
    const QString host = hostOf(address);
    if (hasRoom(host))
        begin(row, address, host);
    else if (m_waiting[host].insert(row).second)
        ++m_waitingCount;
}

void LinkTestRun::begin(int row, const QString& address, const QString& host)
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
    f->transfer = m_window.services().pageFetch->start(
        address, options,
        // Once the marker is found the rest of the page cannot change the mark.
        [f](QByteArrayView piece) { return !f->scanner.feed(piece); },
        [this, row](PageFetch::Outcome outcome) {
            fetched(row, outcome == PageFetch::Outcome::Arrived);
        });
}

void LinkTestRun::fetched(int row, bool arrived)
{
    auto node = m_active.extract(row);
    if (node.empty())
        return;
    const Fetch& fetch = *node.mapped();
    if (--m_perHost[fetch.host] <= 0)
        m_perHost.erase(fetch.host);
    // A failed fetch leaves its row as it was.
    if (arrived)
        m_window.numberColumn().appendMark(row, fetch.scanner.found() ? u'-' : u'+');

    startDue();
    if (m_running && m_active.empty() && m_waiting.empty() && m_next >= m_count)
        end();
}

void LinkTestRun::end()
{
    m_running = false;
    m_window.mnuTest->setChecked(true);
    m_window.Picture8->setEnabled(true);
    emit finished();
}
