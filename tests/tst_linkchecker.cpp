// The link checker against a fetch that the test ends by hand: the limits, the order rows are
// fetched in, a stop, and what each end of a fetch earns a row. Nothing leaves the machine and
// nothing waits on a clock but the one Retry-After row; tst_testrun runs the same checker
// against real servers through the window.
#include "catalogue/AddressRule.h"
#include "catalogue/LinkAddress.h"
#include "catalogue/OutcomeText.h"
#include "check/LinkChecker.h"
#include "support/FakePageFetch.h"
#include "support/SteadyText.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <map>

namespace {

using Failure = PageFetch::Failure;
using Limits = LinkChecker::Limits;

const QByteArray goodPage = "<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>Hello</BODY></HTML>";
const QByteArray errorPage = "<HTML><HEAD><TITLE>ERROR 404 Not Found</TITLE></HEAD></HTML>";

// What a run reported: each row's outcome, and the order the rows ended in.
struct Reports
{
    std::map<int, CheckOutcome> outcomes;
    QList<int> order;
    int finished = 0;
};

void record(LinkChecker& checker, Reports& reports)
{
    QObject::connect(&checker, &LinkChecker::checked, &checker,
                     [&reports](int row, const CheckOutcome& outcome) {
                         QVERIFY2(!reports.outcomes.count(row), "a row reported twice");
                         reports.outcomes[row] = outcome;
                         reports.order << row;
                     });
    QObject::connect(&checker, &LinkChecker::finished, &checker,
                     [&reports] { ++reports.finished; });
}

QStringList paths(const FakePageFetch& fetch)
{
    QStringList asked;
    for (const auto& f : fetch.started)
        asked << QUrl(f->address).path();
    return asked;
}

} // namespace

class tst_LinkChecker : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void notFetched_data();
    void notFetched();
    void limits_data();
    void limits();
    void order_data();
    void order();
    void mailAsTheWindowOpensIt_data();
    void mailAsTheWindowOpensIt();
    void optionsOfEachFetch();
    void markerEndsTheBody();
    void stop();
    void askedToWait_data();
    void askedToWait();
    void waitsAsLongAsAsked();
    void rowReadWhenItsFetchBegins();
    void plainLinksReadAsParsed_data();
    void plainLinksReadAsParsed();
    void everyPlainCharacterKept();
};

// One link, its fetch ended as the row says: the mark and the words it earns.
void tst_LinkChecker::outcomes_data()
{
    QTest::addColumn<int>("status"); // 0: the fetch fails
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("accept"); // "first-last,..." for acceptedStatuses
    QTest::addColumn<QString>("line");

    const int none = int(Failure::None);
    QTest::newRow("200") << 200 << goodPage << none << ""
                         << ""
                         << "HTTP 200 · 66 B · N ms — no error title: +";
    QTest::newRow("200 with the marker") << 200 << errorPage << none << ""
                                         << ""
                                         << "HTTP 200 · 60 B · N ms — error title found: -";
    QTest::newRow("empty body") << 200 << QByteArray() << none << ""
                                << ""
                                << "HTTP 200 · 0 B · N ms — no error title: +";
    QTest::newRow("304, a final 3xx") << 304 << QByteArray() << none << ""
                                      << ""
                                      << "HTTP 304 · 0 B · N ms — no error title: +";
    QTest::newRow("399") << 399 << goodPage << none << ""
                         << ""
                         << "HTTP 399 · 66 B · N ms — no error title: +";
    QTest::newRow("400") << 400 << goodPage << none << ""
                         << ""
                         << "HTTP 400 · 66 B · N ms — error status: -";
    QTest::newRow("404 with the marker")
        << 404 << errorPage << none << ""
        << ""
        << "HTTP 404 · 60 B · N ms — error status, error title found: -";
    QTest::newRow("503 without Retry-After") << 503 << goodPage << none << ""
                                             << ""
                                             << "HTTP 503 · 66 B · N ms — error status: -";
    QTest::newRow("599") << 599 << goodPage << none << ""
                         << ""
                         << "HTTP 599 · 66 B · N ms — error status: -";
    QTest::newRow("600") << 600 << goodPage << none << ""
                         << ""
                         << "HTTP 600 · 66 B · N ms — no error title: +";
    QTest::newRow("403 accepted") << 403 << goodPage << none << ""
                                  << "200-299,403-403"
                                  << "HTTP 403 · 66 B · N ms — no error title: +";
    QTest::newRow("accepted, marker still counts")
        << 403 << errorPage << none << ""
        << "403-403"
        << "HTTP 403 · 60 B · N ms — error title found: -";
    QTest::newRow("404 not among the accepted") << 404 << goodPage << none << ""
                                                << "200-299,403-403"
                                                << "HTTP 404 · 66 B · N ms — error status: -";
    QTest::newRow("304 not among the accepted") << 304 << goodPage << none << ""
                                                << "200-299"
                                                << "HTTP 304 · 66 B · N ms — error status: -";
    QTest::newRow("429 accepted: no wait") << 429 << goodPage << none << ""
                                           << "429-429"
                                           << "HTTP 429 · 66 B · N ms — no error title: +";

    QTest::newRow("host not found") << 0 << QByteArray() << int(Failure::HostNotFound) << ""
                                    << ""
                                    << "not marked: host not found";
    QTest::newRow("refused") << 0 << QByteArray() << int(Failure::Refused) << ""
                             << ""
                             << "not marked: connection refused";
    QTest::newRow("TLS") << 0 << QByteArray() << int(Failure::Tls) << "certificate expired"
                         << ""
                         << "not marked: TLS error: certificate expired";
    QTest::newRow("proxy") << 0 << QByteArray() << int(Failure::Proxy)
                           << "the proxy refused the tunnel (HTTP 403)"
                           << ""
                           << "not marked: proxy error: the proxy refused the tunnel (HTTP 403)";
    QTest::newRow("broken") << 0 << QByteArray() << int(Failure::Broken) << ""
                            << ""
                            << "not marked: connection closed before the page was whole";
    QTest::newRow("network") << 0 << QByteArray() << int(Failure::Network) << "reset by peer"
                             << ""
                             << "not marked: reset by peer";
    QTest::newRow("head too large") << 0 << QByteArray() << int(Failure::HeadTooLarge) << ""
                                    << ""
                                    << "not marked: response head beyond all bounds";
    QTest::newRow("no HTTP response") << 0 << QByteArray() << int(Failure::BadResponse) << ""
                                      << ""
                                      << "not marked: no HTTP response";
    QTest::newRow("redirect loop") << 0 << QByteArray() << int(Failure::RedirectLoop) << ""
                                   << ""
                                   << "not marked: redirect loop";
    QTest::newRow("too many redirects") << 0 << QByteArray() << int(Failure::TooManyRedirects) << ""
                                        << ""
                                        << "not marked: redirect loop (too many redirects)";
    QTest::newRow("redirect to ftp")
        << 0 << QByteArray() << int(Failure::RedirectNotWeb) << "ftp"
        << ""
        << "not marked: redirected to an address that is not a web page (ftp:)";
    QTest::newRow("redirect to http") << 0 << QByteArray() << int(Failure::RedirectLessSafe) << ""
                                      << ""
                                      << "not marked: redirected from https to http";
    QTest::newRow("no web address") << 0 << QByteArray() << int(Failure::NoWebAddress) << ""
                                    << ""
                                    << "not marked: not a web address";
}

void tst_LinkChecker::outcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, failure);
    QFETCH(QString, detail);
    QFETCH(QString, accept);
    QFETCH(QString, line);

    FakePageFetch fetch;
    LinkChecker checker(fetch);
    Limits limits;
    for (const QString& range : accept.split(u',', Qt::SkipEmptyParts))
        limits.acceptedStatuses.append(
            {range.section(u'-', 0, 0).toInt(), range.section(u'-', 1, 1).toInt()});
    checker.setLimits(limits);
    Reports reports;
    record(checker, reports);
    checker.start(1, [](int) { return QStringLiteral("http://a.example/page"); });
    QCOMPARE(fetch.started.size(), std::size_t(1));
    if (status > 0)
        fetch.answer(0, status, body);
    else
        fetch.fail(0, Failure(failure), detail);

    QCOMPARE(reports.finished, 1);
    QVERIFY(!checker.isRunning());
    const CheckOutcome& outcome = reports.outcomes.at(0);
    QCOMPARE(steadyText(OutcomeText::line(outcome)), line);
    // What the fetch finds no web address was none to test.
    QCOMPARE(outcome.checked(), failure != int(Failure::NoWebAddress));
    QCOMPARE(outcome.bytesRead, status > 0 ? body.size() : 0);
}

// Links that are no page to fetch: reported with the reason, from the event loop, never
// fetched; none of them counts as a link tested.
void tst_LinkChecker::notFetched_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<QString>("line");

    QTest::newRow("mailto") << "mailto:a@example.com"
                            << ""
                            << "not marked: not a web address (mailto:)";
    QTest::newRow("bare e-mail address") << "a@example.com"
                                         << ""
                                         << "not marked: not a web address (an e-mail address)";
    QTest::newRow("ftp") << "ftp://ftp.example.ru/pub/"
                         << ""
                         << "not marked: ftp links are not tested";
    QTest::newRow("javascript") << "javascript:void(0)"
                                << ""
                                << "not marked: not a web address (javascript:)";
    QTest::newRow("place") << "place:sort=8"
                           << ""
                           << "not marked: not a web address (place:)";
    QTest::newRow("local file") << "file:///etc/passwd"
                                << ""
                                << "not marked: not a web address (file:)";
    QTest::newRow("empty") << ""
                           << ""
                           << "not marked: not a web address";
    QTest::newRow("excluded web page") << "http://intranet.example/x"
                                       << "^http://intranet\\."
                                       << "not marked: excluded";
    QTest::newRow("excluded mail link") << "mailto:a@example.com"
                                        << "mailto"
                                        << "not marked: excluded";
}

void tst_LinkChecker::notFetched()
{
    QFETCH(QString, link);
    QFETCH(QString, exclude);
    QFETCH(QString, line);

    FakePageFetch fetch;
    LinkChecker checker(fetch);
    Limits limits;
    if (!exclude.isEmpty())
        limits.excluded = {QRegularExpression(QStringLiteral("no-such-link")),
                           QRegularExpression(exclude)};
    checker.setLimits(limits);
    Reports reports;
    record(checker, reports);
    checker.start(1, [&](int) { return link; });
    // Later, from the event loop: a catalogue of mail addresses is not gone through in one go.
    QVERIFY(reports.outcomes.empty());
    QTRY_COMPARE(reports.finished, 1);
    QVERIFY(fetch.started.empty());
    const CheckOutcome& outcome = reports.outcomes.at(0);
    QCOMPARE(OutcomeText::line(outcome), line);
    QVERIFY(!outcome.checked());
}

// However the fetches end, the limits hold: at most parallel at once, at most perHost to a
// host, every row reported once.
void tst_LinkChecker::limits_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("hosts");
    QTest::addColumn<int>("parallel");
    QTest::addColumn<int>("perHost");
    QTest::addColumn<int>("maxInFlight");
    QTest::addColumn<int>("maxToOneHost");
    // The links' scheme, and whether their pages come over HTTP/2.
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("multiplexed");

    QTest::newRow("two hosts, host after host") << 20 << 2 << 6 << 4 << 6 << 4 << "http" << false;
    QTest::newRow("one at a time") << 12 << 3 << 1 << 1 << 1 << 1 << "http" << false;
    QTest::newRow("one host, more rows than may wait")
        << 400 << 1 << 64 << 4 << 4 << 4 << "http" << false;
    // Three rows a host: each host's rows go one after another while other hosts have rows
    // waiting; only the last hosts get a second place.
    QTest::newRow("many hosts, the parallel limit")
        << 300 << 100 << 64 << 4 << 64 << 2 << "http" << false;
    QTest::newRow("a secure host over HTTP/1") << 60 << 1 << 64 << 4 << 4 << 4 << "https" << false;
    // Once a page came over HTTP/2 the host takes its streams.
    QTest::newRow("a host over HTTP/2") << 60 << 1 << 64 << 4 << 16 << 16 << "https" << true;
    QTest::newRow("a host over HTTP/2, the parallel limit")
        << 60 << 1 << 10 << 4 << 10 << 10 << "https" << true;
    QTest::newRow("a host over HTTP/2, one at a time per host")
        << 60 << 1 << 64 << 1 << 16 << 16 << "https" << true;
    // HTTP/2 is only ever spoken over TLS here: a plain http page that says so is no reason.
    QTest::newRow("plain http said to be HTTP/2") << 60 << 1 << 64 << 4 << 4 << 4 << "http" << true;
}

void tst_LinkChecker::limits()
{
    QFETCH(int, rows);
    QFETCH(int, hosts);
    QFETCH(int, parallel);
    QFETCH(int, perHost);
    QFETCH(int, maxInFlight);
    QFETCH(int, maxToOneHost);
    QFETCH(QString, scheme);
    QFETCH(bool, multiplexed);

    FakePageFetch fetch;
    fetch.answersMultiplexed = multiplexed;
    LinkChecker checker(fetch);
    Limits limits;
    limits.parallel = parallel;
    limits.perHost = perHost;
    checker.setLimits(limits);
    Reports reports;
    record(checker, reports);
    const int rowsPerHost = (rows + hosts - 1) / hosts;
    checker.start(rows, [&](int row) {
        return QStringLiteral("%1://h%2.example/%3").arg(scheme).arg(row / rowsPerHost).arg(row);
    });
    // The latest fetch ends first, so that rows end out of their order.
    for (int guard = 0; guard < 10 * rows && fetch.inFlight() > 0; ++guard) {
        for (std::size_t i = fetch.started.size(); i-- > 0;) {
            if (fetch.started[i]->alive) {
                fetch.answer(i, 200, goodPage);
                break;
            }
        }
    }
    QCOMPARE(reports.finished, 1);
    QCOMPARE(int(reports.outcomes.size()), rows);
    QCOMPARE(int(fetch.started.size()), rows);
    QCOMPARE(fetch.maxInFlight, maxInFlight);
    int most = 0;
    for (int host = 0; host < hosts; ++host)
        most = std::max(most, fetch.maxInFlightTo(QStringLiteral("h%1.example").arg(host)));
    QCOMPARE(most, maxToOneHost);
    for (const auto& [row, outcome] : reports.outcomes)
        QCOMPARE(outcome.mark(), std::optional<QChar>(u'+'));
}

// Rows begin in ascending order; a row whose host is full waits while later rows of other
// hosts go ahead, and it comes before them once its host has room. A host with room but a
// fetch in flight gets a second place only when no row of a host without one is at hand.
// Each step ends one fetch (by its place among those started) and says which have started.
void tst_LinkChecker::order_data()
{
    QTest::addColumn<int>("parallel");
    QTest::addColumn<int>("perHost");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QList<QStringList>>("startedAfter");
    QTest::addColumn<QList<int>>("ended");

    // b's row 3 ends: row 4 is b's next, a's row 1 still waits; then a has room: its row 1
    // before anything later.
    QTest::newRow("a full host waits, later rows go ahead")
        << 2 << 1
        << QStringList{"http://a.example/0", "http://a.example/1", "http://a.example/2",
                       "http://b.example/3", "http://b.example/4"}
        << QStringList{"/0", "/3"} << QList<int>{1, 0, 3, 2, 4}
        << QList<QStringList>{{"/0", "/3", "/4"},
                              {"/0", "/3", "/4", "/1"},
                              {"/0", "/3", "/4", "/1", "/2"},
                              {"/0", "/3", "/4", "/1", "/2"},
                              {"/0", "/3", "/4", "/1", "/2"}}
        << QList<int>{3, 0, 1, 4, 2};
    // b's row 2 goes before a's second place; once a has nothing in flight, its row 1 goes
    // before c's row 3.
    QTest::newRow("a host with nothing in flight first")
        << 2 << 2
        << QStringList{"http://a.example/0", "http://a.example/1", "http://b.example/2",
                       "http://c.example/3"}
        << QStringList{"/0", "/2"} << QList<int>{0, 1, 2, 3}
        << QList<QStringList>{{"/0", "/2", "/1"},
                              {"/0", "/2", "/1", "/3"},
                              {"/0", "/2", "/1", "/3"},
                              {"/0", "/2", "/1", "/3"}}
        << QList<int>{0, 2, 1, 3};
    QTest::newRow("no other host: every place the limit gives")
        << 2 << 2 << QStringList{"http://a.example/0", "http://a.example/1"}
        << QStringList{"/0", "/1"} << QList<int>{0, 1}
        << QList<QStringList>{{"/0", "/1"}, {"/0", "/1"}} << QList<int>{0, 1};
}

void tst_LinkChecker::order()
{
    QFETCH(int, parallel);
    QFETCH(int, perHost);
    QFETCH(QStringList, links);
    QFETCH(QStringList, started);
    QFETCH(QList<int>, answers);
    QFETCH(QList<QStringList>, startedAfter);
    QFETCH(QList<int>, ended);

    FakePageFetch fetch;
    LinkChecker checker(fetch);
    Limits limits;
    limits.parallel = parallel;
    limits.perHost = perHost;
    checker.setLimits(limits);
    Reports reports;
    record(checker, reports);
    checker.start(int(links.size()), [&](int row) { return links[row]; });
    QCOMPARE(paths(fetch), started);
    for (int step = 0; step < answers.size(); ++step) {
        fetch.answer(std::size_t(answers[step]), 200);
        QCOMPARE(paths(fetch), startedAfter[step]);
    }
    QCOMPARE(reports.order, ended);
    QCOMPARE(reports.finished, 1);
}

// A link the window opens as mail is not fetched; one it opens as a page is fetched as that
// page.
void tst_LinkChecker::mailAsTheWindowOpensIt_data()
{
    QTest::addColumn<QString>("link");
    // What is fetched; empty when nothing is.
    QTest::addColumn<QString>("fetched");

    QTest::newRow("name@host") << "a@example.com"
                               << "";
    QTest::newRow("name@host with fields") << "a@example.com?subject=hi"
                                           << "";
    QTest::newRow("name@host/path is a page") << "user@example.com/page"
                                              << "http://user@example.com/page";
    QTest::newRow("a user in a web address") << "http://user@example.com/"
                                             << "http://user@example.com/";
}

void tst_LinkChecker::mailAsTheWindowOpensIt()
{
    QFETCH(QString, link);
    QFETCH(QString, fetched);

    QCOMPARE(AddressRule::check(link).value_or(QUrl()).scheme() == u"mailto", fetched.isEmpty());
    FakePageFetch fetch;
    LinkChecker checker(fetch);
    Reports reports;
    record(checker, reports);
    checker.start(1, [&](int) { return link; });
    if (fetched.isEmpty()) {
        QTRY_COMPARE(reports.finished, 1);
        QVERIFY(fetch.started.empty());
    } else {
        QCOMPARE(fetch.started.size(), std::size_t(1));
        QCOMPARE(fetch.started[0]->address, fetched);
    }
    checker.stop();
}

void tst_LinkChecker::optionsOfEachFetch()
{
    FakePageFetch fetch;
    LinkChecker checker(fetch);
    Limits limits;
    limits.timeoutMs = 1234;
    limits.deadlineMs = 5678;
    limits.byteCap = 999;
    limits.caFile = QStringLiteral("/etc/intranet-ca.pem");
    checker.setLimits(limits);
    // A link reads as the address a double-click opens.
    checker.start(1, [](int) { return QStringLiteral("www.example.ru/a b"); });
    QCOMPARE(fetch.started.size(), std::size_t(1));
    const PageFetch::Options& options = fetch.started[0]->options;
    QCOMPARE(fetch.started[0]->address, QStringLiteral("http://www.example.ru/a%20b"));
    QCOMPARE(options.timeoutMs, 1234);
    QCOMPARE(options.deadlineMs, 5678);
    QCOMPARE(options.byteCap, qint64(999));
    QCOMPARE(options.caFile, QStringLiteral("/etc/intranet-ca.pem"));
    QVERIFY(options.userAgent.startsWith("Zelmora05"));
    checker.stop();
}

// Once the marker is seen the rest of the page cannot change the mark: the checker asks for
// no more of it.
void tst_LinkChecker::markerEndsTheBody()
{
    FakePageFetch fetch;
    LinkChecker checker(fetch);
    Reports reports;
    record(checker, reports);
    checker.start(1, [](int) { return QStringLiteral("http://a.example/"); });
    const QByteArray body = QByteArray(5000, ' ') + "<TITLE>ERROR" + QByteArray(100'000, 'x');
    const qint64 taken = fetch.answer(0, 200, body, -1, 1000);
    QCOMPARE(taken, qint64(6000));
    QCOMPARE(reports.outcomes.at(0).mark(), std::optional<QChar>(u'-'));
    QCOMPARE(reports.outcomes.at(0).bytesRead, qint64(6000));
}

// A stop drops every fetch at once: the rows being fetched say so, a row that needed no fetch
// keeps its own outcome, rows not begun are never reported, and finished() follows once.
void tst_LinkChecker::stop()
{
    FakePageFetch fetch;
    LinkChecker checker(fetch);
    Limits limits;
    limits.parallel = 4;
    checker.setLimits(limits);
    Reports reports;
    record(checker, reports);
    const QStringList links{"http://a.example/0", "mailto:b@example.com", "http://c.example/2",
                            "http://d.example/3", "http://e.example/4",   "http://f.example/5"};
    checker.start(int(links.size()), [&](int row) { return links[row]; });
    fetch.answer(0, 200, goodPage);
    QCOMPARE(fetch.inFlight(), 3);
    checker.stop();
    QVERIFY(!checker.isRunning());
    QCOMPARE(fetch.inFlight(), 0);
    QCOMPARE(reports.finished, 1);
    QCOMPARE(reports.outcomes.size(), std::size_t(5));
    QCOMPARE(reports.outcomes.at(0).mark(), std::optional<QChar>(u'+'));
    QCOMPARE(reports.outcomes.at(1).failure, CheckOutcome::Failure::NotWebAddress);
    for (int row : {2, 3, 4})
        QCOMPARE(reports.outcomes.at(row).failure, CheckOutcome::Failure::Stopped);
    QVERIFY(!reports.outcomes.count(5));
    // Nothing of the stopped run comes later; a stop between runs does nothing.
    QTest::qWait(20);
    checker.stop();
    QCOMPARE(reports.finished, 1);
    QCOMPARE(reports.outcomes.size(), std::size_t(5));
}

// 429, and 503 with Retry-After: asked again once after the wait when it is at most 30 s and
// fits the deadline; otherwise no mark.
void tst_LinkChecker::askedToWait_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("retryAfter");
    QTest::addColumn<int>("deadlineMs");
    // The status of the second answer; 0: there is no second fetch.
    QTest::addColumn<int>("again");
    QTest::addColumn<QString>("line");

    QTest::newRow("429, then a page")
        << 429 << 0 << 60'000 << 200 << "HTTP 200 · 66 B · N ms — no error title: +";
    QTest::newRow("503 with Retry-After, then a 404")
        << 503 << 0 << 60'000 << 404 << "HTTP 404 · 66 B · N ms — error status: -";
    QTest::newRow("429 twice") << 429 << 0 << 60'000 << 429
                               << "not marked: the server asked to wait (HTTP 429, 0 s)";
    QTest::newRow("429 without Retry-After")
        << 429 << -1 << 60'000 << 0 << "not marked: the server asked to wait (HTTP 429)";
    QTest::newRow("429, 31 s") << 429 << 31 << 60'000 << 0
                               << "not marked: the server asked to wait (HTTP 429, 31 s)";
    QTest::newRow("429, 30 s beyond the deadline")
        << 429 << 30 << 20'000 << 0 << "not marked: the server asked to wait (HTTP 429, 30 s)";
}

void tst_LinkChecker::askedToWait()
{
    QFETCH(int, status);
    QFETCH(int, retryAfter);
    QFETCH(int, deadlineMs);
    QFETCH(int, again);
    QFETCH(QString, line);

    FakePageFetch fetch;
    LinkChecker checker(fetch);
    Limits limits;
    limits.deadlineMs = deadlineMs;
    checker.setLimits(limits);
    Reports reports;
    record(checker, reports);
    checker.start(1, [](int) { return QStringLiteral("http://a.example/"); });
    fetch.answer(0, status, goodPage, retryAfter);
    if (again > 0) {
        QVERIFY(reports.outcomes.empty());
        QTRY_COMPARE(fetch.started.size(), std::size_t(2));
        QCOMPARE(fetch.started[1]->address, fetch.started[0]->address);
        // What is left of the deadline.
        QVERIFY(fetch.started[1]->options.deadlineMs <= deadlineMs);
        QVERIFY(fetch.started[1]->options.deadlineMs > deadlineMs - 1000);
        fetch.answer(1, again, goodPage, retryAfter);
    }
    QCOMPARE(reports.finished, 1);
    QCOMPARE(steadyText(OutcomeText::line(reports.outcomes.at(0))), line);
    QTest::qWait(10);
    QCOMPARE(fetch.started.size(), std::size_t(again > 0 ? 2 : 1));
}

// The wait is the server's; a stop during it ends the row as stopped, with no second fetch.
void tst_LinkChecker::waitsAsLongAsAsked()
{
    FakePageFetch fetch;
    LinkChecker checker(fetch);
    Reports reports;
    record(checker, reports);
    checker.start(2, [](int row) { return QStringLiteral("http://h%1.example/").arg(row); });
    QElapsedTimer clock;
    clock.start();
    fetch.answer(0, 429, goodPage, 1);
    fetch.answer(1, 503, goodPage, 1);
    QTRY_COMPARE_WITH_TIMEOUT(fetch.started.size(), std::size_t(4), 3000);
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(checker.isRunning());
    checker.stop();
    QTest::qWait(50);
    QCOMPARE(reports.finished, 1);
    QCOMPARE(reports.outcomes.size(), std::size_t(2));
    for (int row : {0, 1})
        QCOMPARE(reports.outcomes.at(row).failure, CheckOutcome::Failure::Stopped);
    QCOMPARE(fetch.started.size(), std::size_t(4));
    QCOMPARE(fetch.inFlight(), 0);
}

// A row's link is read as its fetch begins: a row changed while it waited is fetched as it is
// then.
void tst_LinkChecker::rowReadWhenItsFetchBegins()
{
    FakePageFetch fetch;
    LinkChecker checker(fetch);
    Limits limits;
    limits.parallel = 1;
    checker.setLimits(limits);
    QStringList links{"http://a.example/first", "http://a.example/second"};
    checker.start(2, [&](int row) { return links[row]; });
    links[1] = QStringLiteral("http://a.example/changed");
    fetch.answer(0, 200);
    QCOMPARE(paths(fetch), (QStringList{"/first", "/changed"}));
    fetch.answer(1, 200);
    QVERIFY(!checker.isRunning());

    // Rows read while their host was busy and changed while they waited are fetched as they
    // are when their turn comes, the one now on another host too.
    FakePageFetch waited;
    LinkChecker again(waited);
    limits.parallel = 3;
    limits.perHost = 1;
    again.setLimits(limits);
    QStringList rows{"http://a.example/0", "http://a.example/1", "http://a.example/2",
                     "http://b.example/3"};
    again.start(int(rows.size()), [&](int row) { return rows[row]; });
    QCOMPARE(paths(waited), (QStringList{"/0", "/3"}));
    rows[1] = QStringLiteral("http://a.example/one");
    rows[2] = QStringLiteral("http://c.example/two");
    waited.answer(0, 200);
    QCOMPARE(paths(waited), (QStringList{"/0", "/3", "/one"}));
    waited.answer(2, 200);
    QCOMPARE(paths(waited), (QStringList{"/0", "/3", "/one", "/two"}));
    QCOMPARE(waited.started.back()->address, QStringLiteral("http://c.example/two"));
}

// A link taken as it is written must be the page a parse of it gives: same address, same
// host. Any other link is left to the parse.
void tst_LinkChecker::plainLinksReadAsParsed_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("plain");

    QTest::newRow("name and path") << "http://www.example.ru/dir/page.html" << true;
    QTest::newRow("https, no path") << "https://example.org" << true;
    QTest::newRow("port and query") << "http://a-b.example:8080/p?id=1&x=a+b;c" << true;
    QTest::newRow("fragment") << "http://example.org/p#part" << true;
    QTest::newRow("query, no path") << "http://example.org?q=1#f" << true;
    QTest::newRow("port, no path") << "http://example.org:81" << true;
    QTest::newRow("dot segments") << "http://example.org/a/./b/../c" << true;
    QTest::newRow("IPv4") << "http://127.0.0.1:45678/d10" << true;
    QTest::newRow("digits in a name") << "http://123.example.com/" << true;
    QTest::newRow("upper-case scheme") << "HTTP://example.org/" << false;
    QTest::newRow("upper-case host") << "http://Example.org/" << false;
    QTest::newRow("ACE label") << "http://xn--e1afmkfd.xn--p1ai/" << false;
    QTest::newRow("short IPv4") << "http://127.1/" << false;
    QTest::newRow("IPv4 with a leading zero") << "http://127.0.0.01/" << false;
    QTest::newRow("number host") << "http://2130706433/" << false;
    QTest::newRow("IPv6") << "http://[::1]:80/" << false;
    QTest::newRow("user") << "http://user@example.org/" << false;
    QTest::newRow("empty label") << "http://a..example/" << false;
    QTest::newRow("trailing dot") << "http://example.org./" << false;
    QTest::newRow("leading hyphen") << "http://-a.example/" << false;
    QTest::newRow("empty port") << "http://example.org:/" << false;
    QTest::newRow("port with a zero") << "http://example.org:080/" << false;
    QTest::newRow("port too large") << "http://example.org:65536/" << false;
    QTest::newRow("percent escape") << "http://example.org/%7euser" << false;
    QTest::newRow("space") << "http://example.org/a b" << false;
    QTest::newRow("two fragments") << "http://example.org/#a#b" << false;
    QTest::newRow("non-ASCII") << QStringLiteral("http://example.org/\u043f") << false;
    QTest::newRow("no scheme") << "www.example.ru" << false;
    QTest::newRow("surrounding space") << " http://example.org/" << false;
}

void tst_LinkChecker::plainLinksReadAsParsed()
{
    QFETCH(QString, link);
    QFETCH(bool, plain);

    const auto page = LinkAddress::plainWebPage(link);
    QCOMPARE(page.has_value(), plain);
    if (!page)
        return;
    const QUrl parsed = LinkAddress::read(link).value_or(LinkAddress::Reading()).url;
    QCOMPARE(page->address, parsed.toString(QUrl::FullyEncoded));
    QCOMPARE(page->host, parsed.host());
}

// Each printable character in the path, the query and the fragment: where the link is taken as
// it is, the parse keeps it too.
void tst_LinkChecker::everyPlainCharacterKept()
{
    int plain = 0;
    for (char16_t c = 0x21; c < 0x7f; ++c) {
        for (const QString& pattern : {QStringLiteral("http://example.org/a%1b"),
                                       QStringLiteral("http://example.org/p?q=%1&r"),
                                       QStringLiteral("http://example.org/p#f%1g")}) {
            const QString link = pattern.arg(QChar(c));
            const auto page = LinkAddress::plainWebPage(link);
            if (!page)
                continue;
            ++plain;
            const QUrl parsed = LinkAddress::read(link).value_or(LinkAddress::Reading()).url;
            QVERIFY2(page->address == parsed.toString(QUrl::FullyEncoded), qPrintable(link));
            QVERIFY2(page->host == parsed.host(), qPrintable(link));
        }
    }
    // Letters, digits and the common punctuation of addresses go without a parse.
    QVERIFY(plain > 3 * 70);
}

QTEST_GUILESS_MAIN(tst_LinkChecker)
#include "tst_linkchecker.moc"
