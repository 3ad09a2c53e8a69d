#pragma once

#include "Settings.h"
#include "catalogue/CheckOutcome.h"
#include "platform/PageFetch.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <vector>

// Fetches the titles of the pages that links lead to, in the background on the calling thread,
// several at a time within the limits of a link test run. A link is read as the test run reads
// it: only http and https pages are fetched, never a mail address or a link that is no web
// page. A page gives its title when it arrived with a status the run counts as alive and
// without the error marker; only the head that holds the title is read.
class TitleFetch final : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        int timeoutMs = Settings::testRunTimeoutMs;
        int deadlineMs = Settings::testRunDeadlineMs;
        int parallel = Settings::testRunParallel;
        int perHost = Settings::testRunPerHost;
    };

    struct Result
    {
        // As PageTitle tidies it; empty when the page gives none.
        QString title;
        // What the fetch found, as a test run would tell it; for a link that is no web page,
        // why it was not fetched.
        CheckOutcome outcome;
    };
    // Why a result has no title, in words: "host not found", "HTTP 404", "the page has no
    // title".
    static QString reason(const Result& result);

    explicit TitleFetch(PageFetch& fetch, QObject* parent = nullptr);
    // Ends the fetches still in flight. Not from a slot of its own signals.
    ~TitleFetch() override;

    void setLimits(const Limits& limits) { m_limits = limits; }
    bool isRunning() const { return m_running; }

    // Fetches the title of each link; a run already going is stopped first. Every link is told
    // of once, from the event loop, then finished() follows.
    void start(const QStringList& links);
    // Ends every fetch at once; nothing more is told, finished() neither.
    void stop();

signals:
    // The link at index of those given, in the order the fetches end.
    void fetched(int index, const TitleFetch::Result& result);
    void finished();

private:
    struct Fetch;

    void startDue();
    // Begins the link's fetch, or has it wait for its host, or tells at once that it is none.
    void place(int index);
    void begin(int index, const QString& address, const QString& host);
    void ended(int index, const PageFetch::Result& result);
    void tellRefused();
    void endIfDone();

    PageFetch& m_fetch;
    Limits m_limits;
    bool m_running = false;
    QStringList m_links;
    int m_next = 0;
    std::map<int, std::unique_ptr<Fetch>> m_active;
    std::map<QString, int> m_inFlight;
    // Links whose host was busy when their turn came: index, address, host.
    struct Waiting
    {
        int index;
        QString address;
        QString host;
    };
    std::deque<Waiting> m_waiting;
    // Links that are no web page, told of together from the event loop.
    std::vector<std::pair<int, CheckOutcome>> m_refused;
    QTimer m_tell;
};
