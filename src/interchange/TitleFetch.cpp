#include "interchange/TitleFetch.h"

#include "catalogue/OutcomeText.h"
#include "check/LinkChecker.h"
#include "check/MarkerScanner.h"
#include "interchange/PageTitle.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// How many links may wait for their busy host while later ones are looked at: a list of one
// host's pages is not read through in one go.
constexpr std::size_t maxWaiting = 1024;

} // namespace

struct TitleFetch::Fetch
{
    QString host;
    PageTitle::Reader reader;
    MarkerScanner scanner;
    qint64 bytesRead = 0;
    QElapsedTimer clock;
    std::unique_ptr<PageFetch::Transfer> transfer;
};

QString TitleFetch::reason(const Result& result)
{
    const CheckOutcome& outcome = result.outcome;
    if (!outcome.arrived)
        return OutcomeText::words(outcome);
    if (outcome.deadStatus)
        return QStringLiteral("HTTP %1").arg(outcome.httpStatus);
    if (outcome.markerFound)
        return QStringLiteral("an error page (its title begins \"ERROR\")");
    return QStringLiteral("the page has no title");
}

TitleFetch::TitleFetch(PageFetch& fetch, QObject* parent) : QObject(parent), m_fetch(fetch)
{
    m_tell.setSingleShot(true);
    connect(&m_tell, &QTimer::timeout, this, &TitleFetch::tellRefused);
}

// Destroying the transfers ends them silently.
TitleFetch::~TitleFetch() = default;

void TitleFetch::start(const QStringList& links)
{
    stop();
    m_running = true;
    m_links = links;
    m_next = 0;
    startDue();
    // Nothing to fetch: the end, too, comes from the event loop.
    if (m_active.empty() && !m_tell.isActive())
        m_tell.start(0);
}

void TitleFetch::stop()
{
    m_running = false;
    m_tell.stop();
    m_refused.clear();
    m_waiting.clear();
    m_inFlight.clear();
    m_active.clear();
    m_links.clear();
}

void TitleFetch::startDue()
{
    const int parallel = std::max(m_limits.parallel, 1);
    const int perHost = std::max(m_limits.perHost, 1);
    while (m_running && int(m_active.size()) < parallel) {
        const auto ready = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) {
            return m_inFlight[w.host] < perHost;
        });
        if (ready != m_waiting.end()) {
            const Waiting waiting = *ready;
            m_waiting.erase(ready);
            begin(waiting.index, waiting.address, waiting.host);
        } else if (m_next < m_links.size() && m_waiting.size() < maxWaiting) {
            place(m_next++);
        } else {
            return;
        }
    }
}

void TitleFetch::place(int index)
{
    const LinkChecker::Target target = LinkChecker::targetOf(m_links.at(index));
    if (!target.page) {
        m_refused.emplace_back(index, target.refusal);
        if (!m_tell.isActive())
            m_tell.start(0);
        return;
    }
    if (m_inFlight[target.page->host] < std::max(m_limits.perHost, 1))
        begin(index, target.page->address, target.page->host);
    else
        m_waiting.push_back(Waiting{index, target.page->address, target.page->host});
}

void TitleFetch::begin(int index, const QString& address, const QString& host)
{
    auto fetch = std::make_unique<Fetch>();
    Fetch* f = fetch.get();
    f->host = host;
    ++m_inFlight[host];
    m_active.emplace(index, std::move(fetch));
    f->clock.start();

    PageFetch::Options options;
    options.userAgent = Settings::testRunUserAgent();
    options.timeoutMs = m_limits.timeoutMs;
    options.deadlineMs = m_limits.deadlineMs;
    // The reader stops at the end of the title; this only bounds a page that never says.
    options.byteCap = PageTitle::headBytes;
    f->transfer = m_fetch.start(
        address, options,
        [f](QByteArrayView piece) {
            f->bytesRead += piece.size();
            f->scanner.feed(piece);
            return f->reader.feed(piece);
        },
        [this, index](const PageFetch::Result& result) { ended(index, result); });
}

void TitleFetch::ended(int index, const PageFetch::Result& result)
{
    auto node = m_active.extract(index);
    if (node.empty())
        return;
    // The transfer is the caller, which may be destroyed from here: it goes with this call.
    const std::unique_ptr<Fetch> fetch = std::move(node.mapped());
    if (const auto host = m_inFlight.find(fetch->host);
        host != m_inFlight.end() && --host->second <= 0)
        m_inFlight.erase(host);

    Result found;
    found.outcome = LinkChecker::outcomeOf(result);
    CheckOutcome& outcome = found.outcome;
    if (outcome.arrived) {
        outcome.markerFound = fetch->scanner.found();
        outcome.bytesRead = fetch->bytesRead;
        // As a run with the default statuses judges a page.
        outcome.deadStatus = outcome.httpStatus >= 400 && outcome.httpStatus <= 599;
        if (!outcome.deadStatus && !outcome.markerFound)
            found.title = fetch->reader.title();
    }
    outcome.elapsedMs = fetch->clock.elapsed();
    emit fetched(index, found);
    startDue();
    endIfDone();
}

void TitleFetch::tellRefused()
{
    const std::vector<std::pair<int, CheckOutcome>> refused = std::move(m_refused);
    m_refused.clear();
    for (const auto& [index, outcome] : refused) {
        // A slot may have stopped the run.
        if (!m_running)
            return;
        emit fetched(index, Result{QString(), outcome});
    }
    startDue();
    endIfDone();
}

void TitleFetch::endIfDone()
{
    if (m_running && m_active.empty() && m_waiting.empty() && m_refused.empty() &&
        m_next >= m_links.size()) {
        m_running = false;
        emit finished();
    }
}
