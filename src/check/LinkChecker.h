#pragma once

#include "Settings.h"
#include "catalogue/CheckOutcome.h"
#include "catalogue/LinkAddress.h"
#include "platform/PageFetch.h"

#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// Fetches the links of rows 0 to N - 1 and reports what each fetch found. The fetches run in
// the background on the calling thread, several at a time within the limits; nothing is
// blocked meanwhile. Rows are read well ahead of their fetches, so that a host's links go out
// one after another on the connection of its last one while it has any: a host whose fetch
// ended takes its next row at once, the other places go to the hosts that have nothing in
// flight, the one with the lowest row first, and a host gets a second fetch at a time only
// when no such host is at hand (more at a time where its pages come over HTTP/2). A link is read as
// the address a double-click opens ("www.x.ru" is http); only http and https pages are
// fetched, every other link is reported with the reason. A page with a final status of 400 to
// 599 is marked "-"; 429, and 503 with Retry-After, are asked again once after the wait.
class LinkChecker final : public QObject
{
    Q_OBJECT

public:
    // The limits and rules of a run.
    struct Limits
    {
        int timeoutMs = Settings::testRunTimeoutMs;
        int deadlineMs = Settings::testRunDeadlineMs;
        qint64 byteCap = Settings::testRunByteCap;
        int parallel = Settings::testRunParallel;
        // Fetches in flight to a host that answers HTTP/1 (each has a connection), and to one
        // whose https pages came over HTTP/2 (the streams of its one connection). A host is
        // taken to answer HTTP/1 until a page of it came over HTTP/2.
        int perHost = Settings::testRunPerHost;
        int streamsPerHost = Settings::testRunStreamsPerHost;
        // The longest Retry-After waited for before a page is asked again.
        int longestWaitS = Settings::testRunLongestWaitS;
        // Certificate authorities (a PEM file) trusted beside the system's; empty for none.
        QString caFile;
        // The final statuses that count as a page, as ranges from first to last; empty: every
        // status but 400 to 599. A status named here is never waited for.
        QList<std::pair<int, int>> acceptedStatuses;
        // Links that match any of these are not fetched; they are reported as excluded.
        QList<QRegularExpression> excluded;
        // What is known of a web link without fetching it, asked before its fetch: an outcome
        // there is reported as it is, and the link is not fetched.
        std::function<std::optional<CheckOutcome>(const QString& link)> known;
    };

    // What a link is to the checker: a web page to fetch, or the outcome of a link that is none.
    struct Target
    {
        std::optional<LinkAddress::WebPage> page;
        CheckOutcome refusal;
    };
    // A link reads as the address a double-click opens; only http and https pages are fetched.
    static Target targetOf(const QString& link);
    // A fetch's result in the checker's terms; the body's part is the caller's to fill in.
    static CheckOutcome outcomeOf(const PageFetch::Result& result);

    // The address of a row, asked for when its fetch begins: a row changed while it waited
    // is fetched as it is then.
    using AddressOf = std::function<QString(int row)>;

    explicit LinkChecker(PageFetch& fetch, QObject* parent = nullptr);
    ~LinkChecker() override;

    // The settings' limits unless changed; a change applies from the next run on.
    const Limits& limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }

    bool isRunning() const { return m_running; }

    // Checks rows 0 to count - 1. With no rows it finishes at once.
    void start(int count, AddressOf addressOf);
    // Ends a run at once: nothing is left fetching; the rows being fetched are reported as
    // stopped (those that need no fetch with their own outcome), the rows not yet begun are
    // never reported. finished() follows. Does nothing between runs.
    void stop();

signals:
    // Each row whose fetch ended, at most once per run, in the order the fetches ended.
    void checked(int row, const CheckOutcome& outcome);
    // The run has ended, however it ended.
    void finished();

private:
    struct Fetch;
    // A row read ahead whose fetch has not begun, with the page to fetch.
    struct Waiting
    {
        int row = 0;
        // The link as it was read, and the address of the page it names.
        QString link;
        QString address;
    };

    // A host's fetches in flight and its rows waiting, lowest first.
    struct Host
    {
        int inFlight = 0;
        std::deque<Waiting> waiting;
        // Its key among the idle hosts while it has rows waiting and nothing in flight; -1
        // otherwise.
        int idleKey = -1;
    };
    using Hosts = std::map<QString, Host>;

    void startDue();
    // Reads up to most rows ahead, each to its host's waiting rows (or among the rows not
    // fetched), as far as the bound on the rows read ahead allows.
    void readAhead(int most);
    // The host whose lowest waiting row is lowest among those with fetches in flight and room
    // for that row, or the end.
    Hosts::iterator lowestWithRoom();
    // How many fetches the host may have in flight with this row among them.
    int roomFor(const QString& host, const Waiting& row) const;
    // Begins the host's lowest waiting row, read again: one that changed meanwhile is placed as
    // it is now.
    void beginWaiting(Hosts::iterator host);
    // Begins the row's fetch of link where its host has nothing in flight, or has it wait for
    // its host, or reports it at once.
    void place(int row, const QString& link);
    void wait(Hosts::iterator host, Waiting waiting);
    // Keeps m_idle right after the host's fetches in flight or its waiting rows changed; a
    // host with neither is no longer one of the run's.
    void updateIdle(Hosts::iterator host);
    // A row that is not fetched: its outcome follows from the event loop.
    void refuse(int row, const CheckOutcome& outcome);
    void begin(int row, const QString& address, Hosts::iterator host);
    // Asks for the row's page; deadlineMs: what is left of the fetch's deadline.
    void fetch(int row, Fetch& fetch, int deadlineMs);
    void fetched(int row, const PageFetch::Result& result);
    void report(int row, const CheckOutcome& outcome);
    void end();

    PageFetch& m_fetch;
    Limits m_limits;
    AddressOf m_addressOf;
    bool m_running = false;
    // Rows 0 to m_count - 1 are covered; m_next is the lowest row not yet read.
    int m_count = 0;
    int m_next = 0;
    std::map<int, std::unique_ptr<Fetch>> m_active;
    // Every host with a fetch in flight or a row waiting.
    Hosts m_hosts;
    // The hosts with rows waiting and nothing in flight, by their lowest waiting row.
    std::map<int, Hosts::iterator> m_idle;
    // Rows read ahead that are no page to fetch: each is read again, and reported, when a
    // place is free.
    std::deque<int> m_notFetched;
    // The fetch that ended last: its transfer may still be on the stack.
    std::vector<std::unique_ptr<Fetch>> m_ended;
    // Rows read ahead and not begun, over all hosts.
    std::size_t m_waitingCount = 0;
    // Runs begun, to tell whether a slot began another.
    quint64 m_runs = 0;
    // The hosts of the run whose last https page came over HTTP/2.
    std::set<QString> m_multiplexing;
};
