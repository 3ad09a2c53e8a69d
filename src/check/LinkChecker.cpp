#include "check/LinkChecker.h"

#include "catalogue/AddressRule.h"
#include "catalogue/LinkAddress.h"
#include "check/MarkerScanner.h"
#include "platform/PageFetch.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace {

// How many rows are read ahead of their fetches, at most: enough for the rows of thousands of
// hosts taking turns, so that each host's links can go out one after another while its
// connection lives; a bound on what the rows read ahead hold (a few megabytes).
constexpr std::size_t readAheadRows = 65'536;
// Rows read ahead at a time, each time a place frees or the run begins: the event loop turns
// between them.
constexpr int readAheadSlice = 256;

} // namespace

LinkChecker::Target LinkChecker::targetOf(const QString& link)
{
    using Failure = CheckOutcome::Failure;
    Target target;
    // Most links are plain web addresses: no parse for them.
    target.page = LinkAddress::plainWebPage(link);
    if (target.page)
        return target;
    const Result<LinkAddress::Reading> read = LinkAddress::read(link);
    if (!read) {
        target.refusal = CheckOutcome::failed(Failure::NotWebAddress);
        return target;
    }
    const LinkAddress::Reading& reading = *read;
    const QString scheme = reading.url.scheme().toLower();
    if (scheme == u"ftp") {
        target.refusal = CheckOutcome::failed(Failure::Ftp);
    } else if (scheme != u"http" && scheme != u"https") {
        target.refusal = CheckOutcome::failed(Failure::NotWebAddress, reading.url.scheme());
    } else if (AddressRule::readsAsMail(reading, link)) {
        target.refusal = CheckOutcome::failed(Failure::MailAddress);
    } else if (reading.url.host().isEmpty()) {
        target.refusal = CheckOutcome::failed(Failure::NotWebAddress);
    } else {
        target.page =
            LinkAddress::WebPage{reading.url.toString(QUrl::FullyEncoded), reading.url.host()};
    }
    return target;
}

CheckOutcome LinkChecker::outcomeOf(const PageFetch::Result& result)
{
    using Failure = CheckOutcome::Failure;
    using Why = PageFetch::Failure;
    CheckOutcome outcome;
    if (result.outcome == PageFetch::Outcome::Arrived) {
        outcome.arrived = true;
        outcome.httpStatus = result.status;
        outcome.finalAddress = result.redirectedTo;
        return outcome;
    }
    switch (result.failure) {
    case Why::None:
    case Why::Network:
        return CheckOutcome::failed(Failure::Broken, result.detail);
    case Why::NoWebAddress:
        return CheckOutcome::failed(Failure::NotWebAddress);
    case Why::HostNotFound:
        return CheckOutcome::failed(Failure::HostNotFound);
    case Why::Refused:
        return CheckOutcome::failed(Failure::ConnectionRefused);
    case Why::Broken:
        return CheckOutcome::failed(Failure::Broken,
                                    QStringLiteral("connection closed before the page was whole"));
    case Why::TimedOut:
        outcome.failure = Failure::NoAnswer;
        outcome.waitedMs = result.waitedMs;
        return outcome;
    case Why::Tls:
        return CheckOutcome::failed(Failure::Tls, result.detail);
    case Why::Proxy:
        return CheckOutcome::failed(Failure::Proxy, result.detail);
    case Why::HeadTooLarge:
        return CheckOutcome::failed(Failure::Broken,
                                    QStringLiteral("response head beyond all bounds"));
    case Why::BadResponse:
        return CheckOutcome::failed(Failure::Broken, QStringLiteral("no HTTP response"));
    case Why::RedirectLoop:
        return CheckOutcome::failed(Failure::RedirectLoop);
    case Why::TooManyRedirects:
        return CheckOutcome::failed(Failure::RedirectLoop, QStringLiteral("too many redirects"));
    case Why::RedirectNotWeb:
        return CheckOutcome::failed(Failure::RedirectNotWeb, result.detail);
    case Why::RedirectLessSafe:
        return CheckOutcome::failed(Failure::RedirectLessSafe);
    }
    return CheckOutcome::failed(Failure::Broken, result.detail);
}

namespace {

// A new address no longer than this is offered in place of a moved link: one of megabytes
// is no address to keep.
constexpr qsizetype maxMovedAddress = 4096;

// Every redirect of the fetch was permanent, to a web address that can stand in a catalogue
// line as it is.
bool movedForGood(const PageFetch::Result& result)
{
    const QString& to = result.redirectedTo;
    if (result.redirectStatuses.isEmpty() || to.isEmpty() || to.size() > maxMovedAddress)
        return false;
    const bool permanent =
        std::all_of(result.redirectStatuses.begin(), result.redirectStatuses.end(),
                    [](int status) { return status == 301 || status == 308; });
    const bool web =
        to.startsWith(QLatin1String("http://")) || to.startsWith(QLatin1String("https://"));
    const bool printable = std::all_of(
        to.begin(), to.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
    return permanent && web && printable;
}

bool inRanges(const QList<std::pair<int, int>>& ranges, int status)
{
    return std::any_of(ranges.begin(), ranges.end(), [status](const std::pair<int, int>& range) {
        return status >= range.first && status <= range.second;
    });
}

} // namespace

struct LinkChecker::Fetch
{
    // Empty for a row that is not fetched: it is reported from the event loop.
    std::optional<QString> host;
    // The page's address, encoded.
    QString address;
    MarkerScanner scanner;
    qint64 bytesRead = 0;
    QElapsedTimer clock;
    std::unique_ptr<PageFetch::Transfer> transfer;
    // The page was asked for again after the wait its server named.
    bool retried = false;
    // The outcome of a row that is not fetched, and the timer that reports it; for a page
    // asked again, the timer of the wait.
    std::optional<CheckOutcome> known;
    std::unique_ptr<QTimer> soon;
};

LinkChecker::LinkChecker(PageFetch& fetch, QObject* parent) : QObject(parent), m_fetch(fetch) {}

// Destroying the transfers ends them silently.
LinkChecker::~LinkChecker() = default;

void LinkChecker::start(int count, AddressOf addressOf)
{
    stop();
    m_running = true;
    ++m_runs;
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
    // A row that was being fetched was stopped; one that needed no fetch has its outcome.
    std::vector<std::pair<int, CheckOutcome>> unreported;
    unreported.reserve(m_active.size());
    for (const auto& [row, fetch] : m_active)
        unreported.emplace_back(
            row, fetch->known.value_or(CheckOutcome::failed(CheckOutcome::Failure::Stopped)));
    // Destroying the transfers aborts them; none reports back any more.
    m_active.clear();
    m_idle.clear();
    m_hosts.clear();
    m_notFetched.clear();
    m_multiplexing.clear();
    m_waitingCount = 0;
    m_running = false;
    for (const auto& [row, outcome] : unreported)
        emit checked(row, outcome);
    emit finished();
}

// Fills the free places: a row that is no page first (it costs no connection), then the
// lowest row of the hosts that have nothing in flight, then more rows read ahead, and only
// when none of them is at hand a second fetch to a host with room. The places spread over the
// hosts, each host's links go out one after another (report() gives a host's place to its next
// row), and a run over a few hosts still uses every place the limits give.
void LinkChecker::startDue()
{
    // Read ahead a little each time, so that a host's later rows are at hand when its
    // connection is free, however the hosts take turns in the catalogue.
    readAhead(readAheadSlice);
    while (m_running && int(m_active.size()) < std::max(m_limits.parallel, 1)) {
        if (!m_notFetched.empty()) {
            const int row = m_notFetched.front();
            m_notFetched.pop_front();
            place(row, m_addressOf(row));
        } else if (!m_idle.empty()) {
            beginWaiting(m_idle.begin()->second);
        } else if (m_next < m_count && m_waitingCount < readAheadRows) {
            readAhead(readAheadSlice);
        } else if (const auto room = lowestWithRoom(); room != m_hosts.end()) {
            beginWaiting(room);
        } else {
            return;
        }
    }
}

void LinkChecker::readAhead(int most)
{
    for (int read = 0;
         read < most && m_next < m_count && m_waitingCount + m_notFetched.size() < readAheadRows;
         ++read) {
        const int row = m_next++;
        const QString link = m_addressOf(row);
        const bool excluded =
            std::any_of(m_limits.excluded.begin(), m_limits.excluded.end(),
                        [&link](const QRegularExpression& p) { return p.match(link).hasMatch(); });
        Target target;
        if (!excluded)
            target = targetOf(link);
        // A link known without a fetch is told with the rows that are no page, when its turn
        // comes: place() asks again then.
        if (!target.page || (m_limits.known && m_limits.known(link))) {
            m_notFetched.push_back(row);
            continue;
        }
        wait(m_hosts.try_emplace(target.page->host).first,
             Waiting{row, link, std::move(target.page->address)});
    }
}

LinkChecker::Hosts::iterator LinkChecker::lowestWithRoom()
{
    auto lowest = m_hosts.end();
    for (auto host = m_hosts.begin(); host != m_hosts.end(); ++host) {
        const Host& h = host->second;
        if (h.waiting.empty() || h.inFlight >= roomFor(host->first, h.waiting.front()))
            continue;
        if (lowest == m_hosts.end() || h.waiting.front().row < lowest->second.waiting.front().row)
            lowest = host;
    }
    return lowest;
}

int LinkChecker::roomFor(const QString& host, const Waiting& row) const
{
    const int perHost = std::max(m_limits.perHost, 1);
    // The streams of an HTTP/2 connection cost the host no connection each; its plain http
    // pages still do.
    if (row.address.startsWith(QLatin1String("https:")) && m_multiplexing.count(host) > 0)
        return std::max(m_limits.streamsPerHost, perHost);
    return perHost;
}

void LinkChecker::beginWaiting(Hosts::iterator host)
{
    std::deque<Waiting>& rows = host->second.waiting;
    const Waiting waiting = std::move(rows.front());
    rows.pop_front();
    --m_waitingCount;
    const QString link = m_addressOf(waiting.row);
    if (link == waiting.link) {
        begin(waiting.row, waiting.address, host);
        return;
    }
    updateIdle(host);
    place(waiting.row, link);
}

void LinkChecker::place(int row, const QString& link)
{
    for (const QRegularExpression& pattern : std::as_const(m_limits.excluded)) {
        if (pattern.match(link).hasMatch()) {
            refuse(row, CheckOutcome::failed(CheckOutcome::Failure::Excluded));
            return;
        }
    }
    const Target target = targetOf(link);
    if (!target.page) {
        refuse(row, target.refusal);
        return;
    }
    if (m_limits.known) {
        if (const std::optional<CheckOutcome> known = m_limits.known(link)) {
            refuse(row, *known);
            return;
        }
    }
    const auto host = m_hosts.try_emplace(target.page->host).first;
    if (host->second.inFlight == 0 && host->second.waiting.empty())
        begin(row, target.page->address, host);
    else
        wait(host, Waiting{row, link, target.page->address});
}

void LinkChecker::wait(Hosts::iterator host, Waiting waiting)
{
    std::deque<Waiting>& rows = host->second.waiting;
    // Rows are read in ascending order; only a row placed again after it changed comes
    // between them.
    auto at = rows.end();
    if (!rows.empty() && rows.back().row > waiting.row)
        at = std::lower_bound(rows.begin(), rows.end(), waiting.row,
                              [](const Waiting& w, int row) { return w.row < row; });
    rows.insert(at, std::move(waiting));
    ++m_waitingCount;
    updateIdle(host);
}

void LinkChecker::updateIdle(Hosts::iterator host)
{
    Host& h = host->second;
    const int key = h.inFlight <= 0 && !h.waiting.empty() ? h.waiting.front().row : -1;
    if (key != h.idleKey) {
        if (h.idleKey >= 0)
            m_idle.erase(h.idleKey);
        h.idleKey = key;
        if (key >= 0)
            m_idle.emplace(key, host);
    }
    if (h.inFlight <= 0 && h.waiting.empty())
        m_hosts.erase(host);
}

void LinkChecker::refuse(int row, const CheckOutcome& outcome)
{
    auto fetch = std::make_unique<Fetch>();
    Fetch* f = fetch.get();
    f->known = outcome;
    m_active.emplace(row, std::move(fetch));
    // From the event loop, as a fetch would report, so a catalogue of mail addresses is not
    // gone through in one go.
    f->soon = std::make_unique<QTimer>();
    f->soon->setSingleShot(true);
    connect(f->soon.get(), &QTimer::timeout, this, [this, row, outcome] { report(row, outcome); });
    f->soon->start(0);
}

void LinkChecker::begin(int row, const QString& address, Hosts::iterator host)
{
    auto fetch = std::make_unique<Fetch>();
    Fetch* f = fetch.get();
    f->host = host->first;
    f->address = address;
    ++host->second.inFlight;
    updateIdle(host);
    m_active.emplace(row, std::move(fetch));
    f->clock.start();
    this->fetch(row, *f, m_limits.deadlineMs);
}

void LinkChecker::fetch(int row, Fetch& f, int deadlineMs)
{
    PageFetch::Options options;
    options.userAgent = Settings::testRunUserAgent();
    options.timeoutMs = m_limits.timeoutMs;
    options.deadlineMs = deadlineMs;
    options.byteCap = m_limits.byteCap;
    options.caFile = m_limits.caFile;
    f.scanner = MarkerScanner();
    f.bytesRead = 0;
    f.transfer = m_fetch.start(
        f.address, options,
        [&f](QByteArrayView piece) {
            f.bytesRead += piece.size();
            // Once the marker is found the rest of the page cannot change the mark.
            return !f.scanner.feed(piece);
        },
        [this, row](const PageFetch::Result& result) { fetched(row, result); });
}

void LinkChecker::fetched(int row, const PageFetch::Result& result)
{
    const auto found = m_active.find(row);
    if (found == m_active.end())
        return;
    Fetch& f = *found->second;
    CheckOutcome outcome = outcomeOf(result);
    if (outcome.arrived && f.host && f.address.startsWith(QLatin1String("https:"))) {
        if (result.multiplexed)
            m_multiplexing.insert(*f.host);
        else
            m_multiplexing.erase(*f.host);
    }
    if (outcome.arrived) {
        outcome.markerFound = f.scanner.found();
        outcome.bytesRead = f.bytesRead;
        const int status = result.status;
        const auto& accepted = m_limits.acceptedStatuses;
        const bool waitAsked =
            (status == 429 || (status == 503 && result.retryAfterSeconds >= 0)) &&
            !inRanges(accepted, status);
        if (waitAsked) {
            const qint64 waitMs = qint64(result.retryAfterSeconds) * 1000;
            const qint64 leftMs = m_limits.deadlineMs - f.clock.elapsed() - waitMs;
            if (!f.retried && result.retryAfterSeconds >= 0 &&
                result.retryAfterSeconds <= m_limits.longestWaitS && leftMs > 0) {
                // The transfer is the caller: it goes once this call is over.
                QTimer::singleShot(
                    0, this,
                    [gone = std::shared_ptr<PageFetch::Transfer>(std::move(f.transfer))] {});
                f.retried = true;
                f.soon = std::make_unique<QTimer>();
                f.soon->setSingleShot(true);
                // Never sooner than the server asked.
                f.soon->setTimerType(Qt::PreciseTimer);
                connect(f.soon.get(), &QTimer::timeout, this, [this, row, &f] {
                    fetch(row, f, int(m_limits.deadlineMs - f.clock.elapsed()));
                });
                f.soon->start(int(waitMs));
                return;
            }
            outcome = CheckOutcome::failed(CheckOutcome::Failure::AskedToWait);
            outcome.httpStatus = status;
            outcome.waitedMs =
                result.retryAfterSeconds >= 0 ? int(std::min<qint64>(waitMs, INT_MAX)) : -1;
        } else {
            outcome.deadStatus =
                accepted.isEmpty() ? status >= 400 && status <= 599 : !inRanges(accepted, status);
            // A move is only worth following to a page that answers as it should.
            outcome.moved = outcome.mark() == QChar(u'+') && movedForGood(result);
        }
    }
    outcome.elapsedMs = f.clock.elapsed();
    report(row, outcome);
}

void LinkChecker::report(int row, const CheckOutcome& outcome)
{
    auto node = m_active.extract(row);
    if (node.empty())
        return;
    std::optional<QString> hostName = node.mapped()->host;
    if (hostName) {
        const auto host = m_hosts.find(*hostName);
        if (host != m_hosts.end()) {
            --host->second.inFlight;
            updateIdle(host);
        }
    }
    // The transfer may be the caller: it goes with the next row that ends, once this call is
    // long over. No event is posted for it: a run of thousands of rows would wake the event
    // loop once more for each.
    m_ended.clear();
    m_ended.push_back(std::move(node.mapped()));
    const quint64 run = m_runs;
    emit checked(row, outcome);
    // Stopped, or another run begun, from a slot.
    if (!m_running || m_runs != run)
        return;

    // The place goes to the host's next row, on the connection just freed.
    if (hostName) {
        const auto host = m_hosts.find(*hostName);
        if (host != m_hosts.end() && !host->second.waiting.empty() &&
            host->second.inFlight < roomFor(host->first, host->second.waiting.front()))
            beginWaiting(host);
    }
    startDue();
    if (m_running && m_active.empty() && m_waitingCount == 0 && m_notFetched.empty() &&
        m_next >= m_count)
        end();
}

void LinkChecker::end()
{
    m_running = false;
    if (!m_ended.empty())
        QTimer::singleShot(0, this, [this] { m_ended.clear(); });
    emit finished();
}
