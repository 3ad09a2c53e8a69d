// The link test run against a real HTTP server on 127.0.0.1: the marks, the failures that
// leave a row unmarked, what each row and the count caption say about the run, the limits,
// the offline message and a run disturbed by the user. Every test runs once for each way the
// fetch can watch its sockets.
#include "Settings.h"
#include "catalogue/OpenCatalogue.h"
#include "platform/LinkHistory.h"
#include "platform/PageFetch.h"
#include "support/FakePageFetch.h"
#include "support/LocalHttp2Server.h"
#include "support/LocalHttpServer.h"
#include "support/LocalProxy.h"
#include "support/LocalResolver.h"
#include "support/MainWindowFixture.h"
#include "support/PeakMemory.h"
#include "support/RefusedPort.h"
#include "support/SocketWatchings.h"
#include "support/SteadyText.h"
#include "support/TestMain.h"
#include "support/Wine.h"
#include "ui/main/NumberColumn.h"
#include "ui/main/PictureButton.h"
#include "ui/main/frmZelmora.h"
#include "ui/main/test/LinkTestRun.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <memory>

namespace {

using Lines = QStringList;

// The length counts: this page is 66 bytes and the error page below is 77, and the expected row
// texts name those sizes as "66 B" and "77 B". Adding or dropping one character in either page
// breaks those texts.
const QByteArray goodPage = "<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>Hello</BODY></HTML>";
// The marker a run looks for is the upper-case title tag followed directly by ERROR, 12 characters
// in all. It stands in this page's head, so a fetched copy gives its row a minus, while the page
// above gives a plus.
const QByteArray errorPage =
    "<HTML><HEAD><TITLE>ERROR 404 Not Found</TITLE></HEAD><BODY>Gone</BODY></HTML>";

// Blanks before the marker of the split pages: sent in pieces of splitPrefix + n bytes, the
// first piece ends n characters into the marker.
constexpr int splitPrefix = 40;

// Runs the event loop until done() holds, looking every few milliseconds (QTRY_ looks every
// 50, which a hundred short runs would wait out); false when timeoutMs passed first.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5'000)
{
    // Timed with an elapsed timer and not by counting rounds, because a round lasts 2 ms plus
    // whatever the event loop finds to do. WAIT_COMPARE drops the result and lets QCOMPARE report
    // the two values; it evaluates its arguments again on each look, so they must be free of side
    // effects.
    QElapsedTimer clock;
    clock.start();
    // The condition is looked at before the clock. One that holds already costs no wait, and one
    // that comes true during the last wait still counts although the time has passed.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // This wait is what runs the event loop. The test's servers and the window live in the
        // same process as the test, so a plain sleep would hold up the very thing that is being
        // waited for.
        QTest::qWait(2);
    }
    return true;
}

// QTRY_COMPARE, looking every few milliseconds.
#define WAIT_COMPARE(actual, expected)                                                             \
    do {                                                                                           \
        waitUntil([&] { return (actual) == (expected); });                                         \
        QCOMPARE(actual, expected);                                                                \
    } while (false)

// The mark an outcome's line ends with ("+", "-"), "" for none; the notes below it aside.
QString markOf(const QString& outcome)
{
    const QString line = outcome.section(u'\n', 0, 0);
    return line.endsWith(u'+')   ? QStringLiteral("+")
           : line.endsWith(u'-') ? QStringLiteral("-")
                                 : QString();
}

} // namespace

class tst_TestRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void cleanup();

    void lifecycle();
    void runWithoutFetching_data();
    void runWithoutFetching();
    void pageMarks_data();
    void pageMarks();
    void statuses_data();
    void statuses();
    void outcomeTexts_data();
    void outcomeTexts();
    void longLinkTooltip();
    void summaryAfterMixedRun();
    void endlessBody_data();
    void endlessBody();
    void hostileHost_data();
    void hostileHost();
    void timeOutFailsOnlyItsRow();
    void tricklingPageEndsAtTheDeadline();
    void marksAccumulate();
    void historyThatCannotBeKeptIsToldOnce();
    void twelveEntriesEachMarkOnItsRow_data();
    void twelveEntriesEachMarkOnItsRow();
    void limitsHoldAcrossHosts_data();
    void limitsHoldAcrossHosts();
    void securePages_data();
    void securePages();
    void http2_data();
    void http2();
    void connectionsReused_data();
    void connectionsReused();
    void connectionsReusedAcrossManyHosts();
    void keptConnectionClosedByServer();
    void throughProxy_data();
    void throughProxy();

    void testDuringRunStopsIt();
    void catalogueSwitchDuringRunStopsIt();
    void editingDuringRun_data();
    void editingDuringRun();
    void closeDuringRun_data();
    void closeDuringRun();
    void closingKeepsWhatWasFound();
    void archivedCopies();
    void updateMovedLinks();

private:
    // A window over a link.zlmr holding these links, shown, with the run's limits set.
    void open(const Lines& links, const LinkTestRun::Limits& limits = shortLimits());
    // The same window over a fetch that the test ends by hand, for what the user does while
    // pages are on their way; the real fetch's own stop is tested against the server.
    FakePageFetch& openFaked(const Lines& links);
    static LinkTestRun::Limits shortLimits();
    // For the runs that wait for a time-out: one short enough not to hold the tests, long
    // enough for every page of the run that answers.
    static LinkTestRun::Limits waitingLimits();
    // A link as the catalogue holds it: "/path" is a path on the test server.
    QString link(const QString& linkOrPath) const;
    Lines column() const;
    // Looked up by object name at every call and not kept, because a test may open several windows
    // in turn. The fixture must hold a window by then.
    QAction* mnuTest() const { return f->window->findChild<QAction*>(QStringLiteral("mnuTest")); }
    PictureButton* Picture8() const
    {
        return f->window->findChild<PictureButton*>(QStringLiteral("Picture8"));
    }
    // Belongs to the window open at the moment. A reference kept across another open() would point
    // into the window that open() replaced.
    LinkTestRun& run() const { return f->window->testRun(); }
    void waitForEnd() const;
    QListView* lstLink() const
    {
        return f->window->findChild<QListView*>(QStringLiteral("lstLink"));
    }
    // A row's tooltip text as the model gives it, and as a screen reader reads the row.
    QString tooltipOf(int row) const;
    QString accessibleDescriptionOf(int row) const;
    // The count caption's tooltip.
    QString countTip() const;

    LocalHttpServer m_server;
    // Stands in for the archive's availability service.
    LocalHttpServer m_archive;
    // Every name the runs look up, and none of them exists: no query leaves the machine.
    LocalResolver m_resolver;
    RefusedPort m_refusedPort;
    QString m_refused;
    // Holds the error page as a local file and the certificate file. The directory and both files
    // are removed with the test object.
    QTemporaryDir m_localFiles;
    // The test server's certificate, as a certificate authority to trust.
    QString m_caFile;
    // Null before the first open() and again after each cleanup(). It holds the window together
    // with its folder, its services and the answers to modal dialogs. Some tests drop the window
    // alone and leave the rest of the fixture to cleanup().
    std::unique_ptr<MainWindowFixture> f;
};

void tst_TestRun::initTestCase_data()
{
    addSocketWatchingRows();
}

void tst_TestRun::initTestCase()
{
    QVERIFY(m_server.listen() != 0);
    QVERIFY(m_archive.listen() != 0);
    QVERIFY(m_resolver.listen() != 0);

    using R = LocalHttpServer;
    m_server.route(QStringLiteral("/plain"), R::page(goodPage));
    m_server.route(QStringLiteral("/upper"), R::page(errorPage));
    m_server.route(QStringLiteral("/lower"), R::page("<html><head><title>error 404</title>"));
    m_server.route(QStringLiteral("/mixedTag"), R::page("<Title>ERROR 404</Title>"));
    m_server.route(QStringLiteral("/mixedWord"), R::page("<TITLE>Error 404</TITLE>"));
    m_server.route(QStringLiteral("/blank"), R::page("<TITLE> ERROR 404</TITLE>"));
    m_server.route(QStringLiteral("/inBody"),
                   R::page(goodPage + QByteArray(20'000, ' ') +
                           "<P>see <TITLE>ERROR</TITLE> below</P>" + QByteArray(5'000, ' ')));
    m_server.route(QStringLiteral("/empty"), R::page(QByteArray()));
    for (const int at : {1, 6, 11}) {
        LocalHttpServer::Response split =
            R::page(QByteArray(splitPrefix, ' ') + "<TITLE>ERROR 404</TITLE>" + goodPage);
        split.pieceSize = splitPrefix + at;
        m_server.route(QStringLiteral("/split%1").arg(at), split);
    }
    m_server.route(QStringLiteral("/notFound"), R::page("<TITLE>Not Found</TITLE>", 404));
    m_server.route(QStringLiteral("/serverError"), R::page("Internal trouble", 500));
    m_server.route(QStringLiteral("/notFoundMarked"), R::page(errorPage, 404));
    m_server.route(QStringLiteral("/gone"), R::page(goodPage, 410));
    m_server.route(QStringLiteral("/badRequestMarked"), R::page(errorPage, 400));
    m_server.route(QStringLiteral("/proxyAuthentication"), R::page(goodPage, 407));
    m_server.route(QStringLiteral("/unavailable"), R::page(goodPage, 503));
    // Redirects of every kind: only a chain of permanent ones to a page that answers moves a
    // link for good.
    const auto redirect = [](int status, const char* to) {
        LocalHttpServer::Response moved = R::redirect(QString::fromLatin1(to));
        moved.status = status;
        return moved;
    };
    m_server.route(QStringLiteral("/moved"), redirect(301, "/plain"));
    m_server.route(QStringLiteral("/moved308"), redirect(308, "/plain"));
    m_server.route(QStringLiteral("/movedTwice"), redirect(301, "/moved308"));
    m_server.route(QStringLiteral("/found"), redirect(302, "/plain"));
    m_server.route(QStringLiteral("/movedThenFound"), redirect(301, "/found"));
    m_server.route(QStringLiteral("/seeOther"), redirect(303, "/plain"));
    m_server.route(QStringLiteral("/temporary"), redirect(307, "/moved"));
    m_server.route(QStringLiteral("/movedToGone"), redirect(301, "/notFound"));
    m_server.route(QStringLiteral("/movedToMarked"), redirect(308, "/upper"));
    m_server.route(QStringLiteral("/movedToFtp"), redirect(301, "ftp://127.0.0.1/pub/"));
    // Asked to wait, with and without saying how long; then the page.
    const auto waitFor = [](int status, const QByteArray& seconds) {
        LocalHttpServer::Response wait = R::page(goodPage, status);
        if (!seconds.isEmpty())
            wait.headers.append("Retry-After: " + seconds);
        return wait;
    };
    m_server.route(QStringLiteral("/tooMany"), waitFor(429, QByteArray()));
    m_server.routeInTurn(QStringLiteral("/tooManyOnce"), {waitFor(429, "0"), R::page(goodPage)});
    m_server.routeInTurn(QStringLiteral("/unavailableOnce"),
                         {waitFor(503, "0"), R::page(errorPage)});
    m_server.route(QStringLiteral("/tooManyAlways"), waitFor(429, "0"));
    m_server.route(QStringLiteral("/tooManyLong"), waitFor(429, "120"));
    // Compressed although nobody could read it otherwise: the marker is in the inflated bytes.
    LocalHttpServer::Response deflated = R::page(qCompress(errorPage).mid(4));
    deflated.headers.append("Content-Encoding: deflate");
    m_server.route(QStringLiteral("/deflated"), deflated);
    // A byte every 40 ms: never silent for long, yet the page would take seconds.
    LocalHttpServer::Response trickle = R::page(goodPage);
    trickle.pieceSize = 1;
    trickle.pieceGapMs = 40;
    m_server.route(QStringLiteral("/trickle"), trickle);
    m_server.route(QStringLiteral("/toUpper"), R::redirect(QStringLiteral("/upper")));
    m_server.route(QStringLiteral("/loop"), R::redirect(QStringLiteral("/loop")));
    m_server.route(QStringLiteral("/ping"), R::redirect(QStringLiteral("/pong")));
    m_server.route(QStringLiteral("/pong"), R::redirect(QStringLiteral("/ping")));
    // /chain0 is 25 redirects away from a page, /chain20 five.
    for (int i = 0; i < 25; ++i)
        m_server.route(
            QStringLiteral("/chain%1").arg(i),
            R::redirect(i < 24 ? QStringLiteral("/chain%1").arg(i + 1) : QStringLiteral("/plain")));
    LocalHttpServer::Response cookieGate = R::page(goodPage);
    cookieGate.cookieGate = "visited=yes";
    m_server.route(QStringLiteral("/cookieGate"), cookieGate);
    m_server.route(QStringLiteral("/toFile"), R::redirect(QStringLiteral("file:///etc/passwd")));
    m_server.route(QStringLiteral("/toFtp"),
                   R::redirect(QStringLiteral("ftp://127.0.0.1/pub/index.html")));
    m_server.route(QStringLiteral("/toMail"), R::redirect(QStringLiteral("mailto:a@example.com")));
    m_server.route(QStringLiteral("/toData"),
                   R::redirect(QStringLiteral("data:text/html,<TITLE>Hello</TITLE>")));
    LocalHttpServer::Response chunked = R::page(goodPage + errorPage);
    chunked.chunkSize = int(goodPage.size()) + 5;
    m_server.route(QStringLiteral("/chunked"), chunked);
    LocalHttpServer::Response closing = R::page(goodPage);
    closing.closeAfterBody = true;
    m_server.route(QStringLiteral("/closeEnds"), closing);
    LocalHttpServer::Response bigHead = R::page(goodPage);
    bigHead.headerPadding = 32 * 1024;
    m_server.route(QStringLiteral("/bigHead"), bigHead);
    LocalHttpServer::Response silent;
    silent.silent = true;
    m_server.route(QStringLiteral("/silent"), silent);
    m_server.route(QStringLiteral("/beyondCap"),
                   R::page(QByteArray(200 * 1024, 'x') + "<TITLE>ERROR 500</TITLE>"));
    LocalHttpServer::Response late = R::page(goodPage);
    late.delayMs = 300;
    m_server.route(QStringLiteral("/late"), late);
    LocalHttpServer::Response soon = R::page(goodPage);
    soon.delayMs = 40;
    m_server.route(QStringLiteral("/soon"), soon);

    // The hostile host.
    LocalHttpServer::Response hugeHeader = R::page(goodPage);
    hugeHeader.headerPadding = 50'000'000;
    m_server.route(QStringLiteral("/hugeHeader"), hugeHeader);
    LocalHttpServer::Response endless = R::page(goodPage);
    endless.endless = true;
    m_server.route(QStringLiteral("/endlessPage"), endless);
    m_server.route(QStringLiteral("/gzipBomb"), R::gzipBomb());
    LocalHttpServer::Response page17MiB = R::page(goodPage);
    page17MiB.filler = 17 * 1024 * 1024;
    m_server.route(QStringLiteral("/page17MiB"), page17MiB);
    m_server.route(QStringLiteral("/plainToo"), R::page(goodPage));
    LocalHttpServer::Response cutShort = R::page(goodPage);
    cutShort.cutShort = true;
    m_server.route(QStringLiteral("/cutShort"), cutShort);

    // A port nobody listens on.
    QVERIFY(m_refusedPort.held());
    m_refused = m_refusedPort.address();

    QVERIFY(m_localFiles.isValid());
    QFile local(m_localFiles.filePath(QStringLiteral("error.html")));
    QVERIFY(local.open(QIODevice::WriteOnly));
    QVERIFY(local.write(errorPage) == errorPage.size());
    m_caFile = m_localFiles.filePath(QStringLiteral("test-ca.pem"));
    QFile ca(m_caFile);
    QVERIFY(ca.open(QIODevice::WriteOnly));
    const QByteArray pem = LocalHttpServer::testCertificate().toPem();
    QVERIFY(ca.write(pem) == pem.size());
}

void tst_TestRun::cleanup()
{
    if (f)
        QCOMPARE(f->answers.pending(), 0);
    f.reset();
    // Whatever a test left running on the server side ends with its window.
    QVERIFY2(waitUntil([this] { return m_server.openConnections() == 0; }),
             qPrintable(QString::number(m_server.openConnections())));
    m_server.resetCounts();
    m_archive.resetCounts();
    verifyNoWindowLeft();
}

// The usual limits of these tests. Everything not set here, such as the number of fetches at a
// time, keeps the default of LinkTestRun::Limits.
LinkTestRun::Limits tst_TestRun::shortLimits()
{
    LinkTestRun::Limits limits;
    // Longer than the slowest page that must still get its mark (/late, 300 ms), and long enough
    // for a test to stop a run while its silent pages are still open.
    limits.timeoutMs = 1'200;
    // 65,536 bytes. /inBody with its 25,100 stays below it and /beyondCap goes over it; both rows
    // depend on where this lies.
    limits.byteCap = 64 * 1024;
    return limits;
}

LinkTestRun::Limits tst_TestRun::waitingLimits()
{
    LinkTestRun::Limits limits = shortLimits();
    // Also seen in words: a silent page's row then reads "no answer within 0.2 s". Pages that take
    // longer than this, such as /late, do not belong in a run with these limits.
    limits.timeoutMs = 200;
    return limits;
}

QString tst_TestRun::link(const QString& linkOrPath) const
{
    // Only a leading slash is completed. Full addresses, mail addresses, ftp links and addresses
    // without a scheme go into the catalogue just as the test wrote them.
    return linkOrPath.startsWith(u'/') ? m_server.base() + linkOrPath : linkOrPath;
}

void tst_TestRun::open(const Lines& links, const LinkTestRun::Limits& limits)
{
    Lines lines{QStringLiteral("Test sites")};
    for (const QString& l : links)
        lines << link(l) << QStringLiteral("a site");
    f = std::make_unique<MainWindowFixture>(lines);
    QFETCH_GLOBAL(CurlPageFetch::SocketWatching, watching);
    Services services = f->folder.services();
    CurlPageFetch::Setup setup;
    setup.watching = watching;
    setup.resolver = m_resolver.address();
    services.pageFetch = std::make_unique<CurlPageFetch>(setup);
    f->start(std::move(services));
    QCOMPARE(f->window->catalogue().links().entryCount(), links.size());
    run().setLimits(limits);
}

FakePageFetch& tst_TestRun::openFaked(const Lines& links)
{
    Lines lines{QStringLiteral("Test sites")};
    for (const QString& l : links)
        lines << link(l) << QStringLiteral("a site");
    f = std::make_unique<MainWindowFixture>(lines);
    Services services = f->folder.services();
    auto fake = std::make_unique<FakePageFetch>();
    // Taken before the pointer is moved away. Moving a unique_ptr leaves the object where it is,
    // so the reference stays good, but the fetch now belongs to the services: do not use it once
    // the window is gone.
    FakePageFetch& fetch = *fake;
    services.pageFetch = std::move(fake);
    // The fake has to be in the services before the window starts, as the window is started with
    // what it is given here.
    f->start(std::move(services));
    run().setLimits(shortLimits());
    return fetch;
}

// Gives one text for each row, its number followed by the marks it has gathered: "3" is unmarked,
// "3+" marked once and "3++" marked in two runs.
Lines tst_TestRun::column() const
{
    Lines rows;
    for (int row = 0; row < f->window->numberColumn().rowCount(); ++row)
        rows << f->window->numberColumn().rowText(row);
    return rows;
}

void tst_TestRun::waitForEnd() const
{
    // The limit of 15 seconds is there so that a run that hangs fails the test; runs that work end
    // by their own, much shorter limits.
    QVERIFY(waitUntil([this] { return !run().isRunning(); }, 15'000));
}

QString tst_TestRun::tooltipOf(int row) const
{
    return lstLink()->model()->index(row, 0).data(Qt::ToolTipRole).toString();
}

// Goes the way a screen reader goes, from the list to its table interface and on to the cell, and
// not to the model. Each step may give null, and the text in brackets then shows up in the failed
// comparison in place of a crash.
QString tst_TestRun::accessibleDescriptionOf(int row) const
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(lstLink());
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* cell = table ? table->cellAt(row, 0) : nullptr;
    return cell ? cell->text(QAccessible::Description) : QStringLiteral("(no accessible row)");
}

QString tst_TestRun::countTip() const
{
    return f->window->findChild<QLabel*>(QStringLiteral("LblNumSite"))->toolTip();
}

void tst_TestRun::lifecycle()
{
    // Two pages of 300 ms each leave time for all the checks between the click and waitForEnd().
    // With quick pages the run could be over before they are made.
    open({QStringLiteral("/late"), QStringLiteral("/late")});
    QVERIFY(!mnuTest()->isChecked());
    QVERIFY(Picture8()->isEnabled());
    QCOMPARE(f->window->cursor().shape(), Qt::ArrowCursor);
    // The caption has no tooltip until a run has started.
    QCOMPARE(countTip(), QString());
    auto* Text1 = f->window->findChild<QWidget*>(QStringLiteral("Text1"));
    // Kept for comparing later. The check on the next line makes sure it is a picture cursor of
    // its own, as otherwise the comparison during the run could pass without showing anything.
    const Qt::CursorShape hand = Text1->cursor().shape();
    QCOMPARE(hand, Qt::BitmapCursor);

    QTest::mouseClick(Picture8(), Qt::LeftButton);
    QVERIFY(run().isRunning());
    // The menu entry works against intuition: it is unchecked while a run lasts and checked when
    // it has ended. It stays enabled, because triggering it again is how the user stops a run; the
    // button is disabled meanwhile.
    QVERIFY(!mnuTest()->isChecked());
    QVERIFY(mnuTest()->isEnabled());
    QVERIFY(!Picture8()->isEnabled());
    // The busy pointer over the window and what it holds, the hand still over the
    // advertisement links.
    QCOMPARE(f->window->cursor().shape(), Qt::BusyCursor);
    QCOMPARE(lstLink()->viewport()->cursor().shape(), Qt::BusyCursor);
    QCOMPARE(Text1->cursor().shape(), hand);
    QCOMPARE(countTip(), QStringLiteral("0 of 2 …"));
    // The disabled button ignores the mouse: the run goes on.
    WAIT_COMPARE(m_server.requests.size(), 2);
    QTest::mouseClick(Picture8(), Qt::LeftButton);
    QVERIFY(run().isRunning());
    // The busy pointer blocks nothing: a click selects a link meanwhile.
    QTest::mouseClick(lstLink()->viewport(), Qt::LeftButton, {},
                      lstLink()->visualRect(lstLink()->model()->index(1, 0)).center());
    QCOMPARE(f->window->selectedIndex(), 1);
    QVERIFY(run().isRunning());

    waitForEnd();
    QCOMPARE(column(), (Lines{"1+", "2+"}));
    QVERIFY(mnuTest()->isChecked());
    QVERIFY(Picture8()->isEnabled());
    QCOMPARE(f->window->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(lstLink()->viewport()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(Text1->cursor().shape(), hand);
    // steadyText() puts N for the measured times, so texts with a duration in them can be compared
    // exactly.
    QCOMPARE(steadyText(countTip()), QStringLiteral("+ 2, - 0, not marked 0, N s"));
    for (const LocalHttpServer::Request& request : std::as_const(m_server.requests)) {
        QCOMPARE(request.version, QByteArray("HTTP/1.1"));
        QVERIFY2(request.userAgent.startsWith("Zelmora05"), request.userAgent.constData());
        // Compressed pages are asked for; the marker is looked for in what they inflate to.
        QVERIFY2(request.acceptEncoding.contains("gzip"), request.acceptEncoding.constData());
    }
}

void tst_TestRun::runWithoutFetching_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<Lines>("links");

    // Both reasons for fetching nothing. The second row shows their order: with no entries and no
    // connection the message still appears, so the connection is asked about first.
    QTest::newRow("online, no entries") << true << Lines{};
    QTest::newRow("offline, no entries") << false << Lines{};
    QTest::newRow("offline, with entries") << false << Lines{"/plain", "/upper"};
}

void tst_TestRun::runWithoutFetching()
{
    QFETCH(bool, online);
    QFETCH(Lines, links);

    open(links);
    // Set after the window has started, so the answer must be fetched when the run begins and not
    // remembered from the start of the program.
    f->folder.connection->online = online;
    const Lines before = column();

    // Both start out true, the value that fails the checks below. If the dialog's handler never
    // ran, they would stay true and the test would fail.
    bool checkedDuringBox = true;
    bool enabledDuringBox = true;
    if (!online) {
        // Must be registered before the trigger, because the message box is modal: trigger() does
        // not return until the box is closed. The handler runs while it is open and notes the
        // state of menu and button at that moment.
        f->answers.expect([&](QWidget* box) {
            checkedDuringBox = mnuTest()->isChecked();
            enabledDuringBox = Picture8()->isEnabled();
            auto* message = qobject_cast<QMessageBox*>(box);
            QVERIFY(message);
            f->answers.messages << message->windowTitle() + u'|' + message->text();
            message->button(QMessageBox::Ok)->click();
        });
    }
    // Nothing here waits on the network: the run is over when the handler returns.
    mnuTest()->trigger();
    QVERIFY(!run().isRunning());

    QCOMPARE(f->answers.pending(), 0);
    if (online) {
        QVERIFY(f->answers.messages.isEmpty());
    } else {
        QCOMPARE(f->answers.messages, Lines{"Zelmora05|Cannot find server"});
        QVERIFY(!checkedDuringBox);
        QVERIFY(!enabledDuringBox);
    }
    QCOMPARE(column(), before);
    QVERIFY(m_server.requests.isEmpty());
    QVERIFY(mnuTest()->isChecked());
    QVERIFY(Picture8()->isEnabled());
    QCOMPARE(f->window->cursor().shape(), Qt::ArrowCursor);
    // An empty run still counts as a run and leaves a summary, here with its time unmasked, as a
    // run without fetches takes 0.0 seconds. A run refused for want of a connection leaves none.
    QCOMPARE(countTip(), online ? QStringLiteral("+ 0, - 0, not marked 0, 0.0 s") : QString());
}

// Each row is a catalogue of one link and what the number column shows afterwards: "1+" for a page
// without the marker, "1-" for one with it, and a bare "1" when no page could be judged. A failed
// fetch must never look like a good or a dead link.
void tst_TestRun::pageMarks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("row");

    QTest::newRow("page without the marker") << "/plain"
                                             << "1+";
    QTest::newRow("marker, upper case with a status number") << "/upper"
                                                             << "1-";
    QTest::newRow("lower case title") << "/lower"
                                      << "1+";
    QTest::newRow("mixed case tag") << "/mixedTag"
                                    << "1+";
    QTest::newRow("mixed case word") << "/mixedWord"
                                     << "1+";
    QTest::newRow("blank after the tag") << "/blank"
                                         << "1+";
    QTest::newRow("marker far down the body") << "/inBody"
                                              << "1-";
    QTest::newRow("empty body") << "/empty"
                                << "1+";
    QTest::newRow("marker split after 1 character") << "/split1"
                                                    << "1-";
    QTest::newRow("marker split after 6 characters") << "/split6"
                                                     << "1-";
    QTest::newRow("marker split after 11 characters") << "/split11"
                                                      << "1-";
    QTest::newRow("redirect to a marked page") << "/toUpper"
                                               << "1-";
    QTest::newRow("marker past the byte cap") << "/beyondCap"
                                              << "1+";
    QTest::newRow("redirect loop") << "/loop"
                                   << "1";
    QTest::newRow("redirect loop of two") << "/ping"
                                          << "1";
    // /chain20 leads on through /chain21 to /chain24 and then to /plain, five redirects in all.
    // /chain0 further down needs 25 and is given up.
    QTest::newRow("five redirects") << "/chain20"
                                    << "1+";
    QTest::newRow("redirect back to itself with a cookie set") << "/cookieGate"
                                                               << "1+";
    QTest::newRow("25 redirects") << "/chain0"
                                  << "1";
    QTest::newRow("redirect to a local file") << "/toFile"
                                              << "1";
    QTest::newRow("redirect to ftp") << "/toFtp"
                                     << "1";
    QTest::newRow("redirect to a mail address") << "/toMail"
                                                << "1";
    QTest::newRow("redirect to a data address") << "/toData"
                                                << "1";
    QTest::newRow("compressed page with the marker") << "/deflated"
                                                     << "1-";
    QTest::newRow("chunked body, marker across chunks") << "/chunked"
                                                        << "1-";
    QTest::newRow("body ended by closing the connection") << "/closeEnds"
                                                          << "1+";
    QTest::newRow("32 KiB header line") << "/bigHead"
                                        << "1+";
    QTest::newRow("server never answers") << "/silent"
                                          << "1";
    QTest::newRow("connection refused") << m_refused << "1";
    QTest::newRow("bare e-mail address") << "someone@example.com"
                                         << "1";
    QTest::newRow("local file address")
        << QUrl::fromLocalFile(m_localFiles.filePath(QStringLiteral("error.html"))).toString()
        << "1";
}

void tst_TestRun::pageMarks()
{
    QFETCH(QString, link);
    QFETCH(QString, row);

    // Only the page that never answers is run with the short time-out. The others keep the longer
    // one, so that a busy machine does not turn a slow answer into a missing mark.
    open({link}, link == u"/silent" ? waitingLimits() : shortLimits());
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), Lines{row});
    QVERIFY(mnuTest()->isChecked());
    QVERIFY(Picture8()->isEnabled());
}

// The final status: 400 to 599 is a dead page, whatever the body says; 429, and 503 with
// Retry-After, are asked again once after the wait, unless that is too long.
void tst_TestRun::statuses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("requests");

    QTest::newRow("200") << "/plain"
                         << "HTTP 200 · 66 B · N ms — no error title: +" << 1;
    // Moved for good: permanent redirects only, to a page that earns "+".
    QTest::newRow("301 to a 200") << "/moved"
                                  << "HTTP 200 · 66 B · N ms · moved to @/plain — no error "
                                     "title: +"
                                  << 2;
    QTest::newRow("308 to a 200") << "/moved308"
                                  << "HTTP 200 · 66 B · N ms · moved to @/plain — no error "
                                     "title: +"
                                  << 2;
    QTest::newRow("301, 308, 200") << "/movedTwice"
                                   << "HTTP 200 · 66 B · N ms · moved to @/plain — no error "
                                      "title: +"
                                   << 3;
    QTest::newRow("302 to a 200") << "/found"
                                  << "HTTP 200 · 66 B · N ms · redirected to @/plain — no error "
                                     "title: +"
                                  << 2;
    QTest::newRow("301, 302, 200") << "/movedThenFound"
                                   << "HTTP 200 · 66 B · N ms · redirected to @/plain — no error "
                                      "title: +"
                                   << 3;
    QTest::newRow("303 to a 200") << "/seeOther"
                                  << "HTTP 200 · 66 B · N ms · redirected to @/plain — no error "
                                     "title: +"
                                  << 2;
    QTest::newRow("307, 301, 200") << "/temporary"
                                   << "HTTP 200 · 66 B · N ms · redirected to @/plain — no error "
                                      "title: +"
                                   << 3;
    QTest::newRow("301 to a 404") << "/movedToGone"
                                  << "HTTP 404 · 24 B · N ms · redirected to @/notFound — error "
                                     "status: -\nfailed once"
                                  << 2;
    QTest::newRow("308 to a marked page") << "/movedToMarked"
                                          << "HTTP 200 · 77 B · N ms · redirected to @/upper — "
                                             "error title found: -\nfailed once"
                                          << 2;
    QTest::newRow("301 to ftp")
        << "/movedToFtp"
        << "not marked: redirected to an address that is not a web page (ftp:)\nfailed once" << 1;
    QTest::newRow("404") << "/notFound"
                         << "HTTP 404 · 24 B · N ms — error status: -\nfailed once" << 1;
    QTest::newRow("410") << "/gone"
                         << "HTTP 410 · 66 B · N ms — error status: -\nfailed once" << 1;
    QTest::newRow("500") << "/serverError"
                         << "HTTP 500 · 16 B · N ms — error status: -\nfailed once" << 1;
    QTest::newRow("400 with the marker")
        << "/badRequestMarked"
        << "HTTP 400 · 77 B · N ms — error status, error title found: -\nfailed once" << 1;
    QTest::newRow("407") << "/proxyAuthentication"
                         << "HTTP 407 · 66 B · N ms — error status: -\nfailed once" << 1;
    QTest::newRow("503 without Retry-After")
        << "/unavailable"
        << "HTTP 503 · 66 B · N ms — error status: -\nfailed once" << 1;
    QTest::newRow("429 without Retry-After")
        << "/tooMany"
        << "not marked: the server asked to wait (HTTP 429)" << 1;
    QTest::newRow("429, then 200") << "/tooManyOnce"
                                   << "HTTP 200 · 66 B · N ms — no error title: +" << 2;
    QTest::newRow("503 with Retry-After, then a marked page")
        << "/unavailableOnce"
        << "HTTP 200 · 77 B · N ms — error title found: -\nfailed once" << 2;
    QTest::newRow("429 again when asked again")
        << "/tooManyAlways"
        << "not marked: the server asked to wait (HTTP 429, 0 s)" << 2;
    QTest::newRow("429, Retry-After beyond 30 s")
        << "/tooManyLong"
        << "not marked: the server asked to wait (HTTP 429, 120 s)" << 1;
}

void tst_TestRun::statuses()
{
    QFETCH(QString, path);
    QFETCH(QString, outcome);
    QFETCH(int, requests);

    open({path});
    mnuTest()->trigger();
    waitForEnd();
    const QString mark = markOf(outcome);
    QCOMPARE(column(), Lines{"1" + mark});
    QCOMPARE(steadyText(tooltipOf(0)),
             link(path) + u'\n' + QString(outcome).replace(u'@', m_server.base()));
    QCOMPARE(m_server.requests.size(), requests);
}

// What each row says after a run, read back from the row as its tooltip and as its
// description for screen readers: the link first, then what the fetch found. "@" stands for
// the test server.
void tst_TestRun::outcomeTexts_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("asked");

    const QString port = QString::number(QUrl(m_server.base()).port());
    QTest::newRow("page") << "/plain"
                          << "HTTP 200 · 66 B · N ms — no error title: +"
                          << "/plain";
    QTest::newRow("marked 404")
        << "/notFoundMarked"
        << "HTTP 404 · 77 B · N ms — error status, error title found: -\nfailed once"
        << "/notFoundMarked";
    QTest::newRow("redirected") << "/toUpper"
                                << "HTTP 200 · 77 B · N ms · redirected to @/upper — error "
                                   "title found: -\nfailed once"
                                << "/upper";
    QTest::newRow("read up to the cap") << "/beyondCap"
                                        << "HTTP 200 · 64 KB · N ms — no error title: +"
                                        << "/beyondCap";
    QTest::newRow("no scheme: fetched as http") << "127.0.0.1:" + port + "/plain"
                                                << "HTTP 200 · 66 B · N ms — no error title: +"
                                                << "/plain";
    QTest::newRow("no scheme, a host name") << "localhost:" + port + "/plain"
                                            << "HTTP 200 · 66 B · N ms — no error title: +"
                                            << "/plain";
    QTest::newRow("connection refused")
        << m_refused << "not marked: connection refused\nfailed once"
        << "";
    QTest::newRow("host not found") << "http://no-such-host.invalid/"
                                    << "not marked: host not found\nfailed once"
                                    << "";
    QTest::newRow("no answer") << "/silent"
                               << "not marked: no answer within 0.2 s\nfailed once"
                               << "/silent";
    QTest::newRow("redirect loop") << "/ping"
                                   << "not marked: redirect loop\nfailed once"
                                   << "/pong";
    QTest::newRow("too many redirects")
        << "/chain0"
        << "not marked: redirect loop (too many redirects)\nfailed once"
        << "/chain20";
    QTest::newRow("redirect to a local file")
        << "/toFile"
        << "not marked: redirected to an address that is not a web page (file:)\nfailed once"
        << "/toFile";
    QTest::newRow("redirect to ftp")
        << "/toFtp"
        << "not marked: redirected to an address that is not a web page (ftp:)\nfailed once"
        << "/toFtp";
    QTest::newRow("mail link") << "mailto:someone@example.com"
                               << "not marked: not a web address (mailto:)"
                               << "";
    QTest::newRow("e-mail address without mailto")
        << "someone@example.com"
        << "not marked: not a web address (an e-mail address)"
        << "";
    QTest::newRow("ftp link") << "ftp://ftp.example.ru/pub/"
                              << "not marked: ftp links are not tested"
                              << "";
    QTest::newRow("local file") << "file:///etc/passwd"
                                << "not marked: not a web address (file:)"
                                << "";
    QTest::newRow("a relative path") << "../etc/passwd"
                                     << "not marked: not a web address"
                                     << "";
    QTest::newRow("page cut off")
        << "/cutShort"
        << "not marked: connection closed before the page was whole\nfailed once"
        << "/cutShort";
}

void tst_TestRun::outcomeTexts()
{
    QFETCH(QString, link);
    QFETCH(QString, outcome);
    QFETCH(QString, asked);

    m_resolver.asked.clear();
    open({link}, link == u"/silent" ? waitingLimits() : shortLimits());
    // The link alone until a run reaches it.
    const QString shown = this->link(link);
    QCOMPARE(tooltipOf(0), shown);
    QCOMPARE(accessibleDescriptionOf(0), shown);

    mnuTest()->trigger();
    waitForEnd();
    const QString expected = shown + u'\n' + QString(outcome).replace(u'@', m_server.base());
    QCOMPARE(steadyText(tooltipOf(0)), expected);
    QCOMPARE(steadyText(accessibleDescriptionOf(0)), expected);
    QCOMPARE(column().value(0), QStringLiteral("1") + markOf(outcome));
    QCOMPARE(m_server.requests.isEmpty() ? QString() : m_server.requests.last().path, asked);
    // A name is looked up on the test's own resolver; localhost is curl's own.
    QCOMPARE(m_resolver.asked.contains(QStringLiteral("no-such-host.invalid")),
             link.contains(QLatin1String("no-such-host.invalid")));
    QVERIFY(!m_resolver.asked.contains(QStringLiteral("localhost")));
}

// A link the column cuts off can be read whole in the tooltip, as far as a row shows any
// link, and shows as it was written, markup and all.
void tst_TestRun::longLinkTooltip()
{
    const QString tail = QStringLiteral("?q=<b>x</b>&") + QString(5000, u'y');
    open({QStringLiteral("/plain") + tail});
    mnuTest()->trigger();
    waitForEnd();

    const QString link = m_server.base() + QStringLiteral("/plain") + tail;
    const QString cut = link.left(LinkListModel::shownLength) + QChar(0x2026);
    const QString outcome = QStringLiteral("HTTP 404 · 12 B · N ms — error status: -\nfailed once");
    QCOMPARE(steadyText(tooltipOf(0)), cut + u'\n' + outcome);
    QCOMPARE(steadyText(accessibleDescriptionOf(0)), cut + u'\n' + outcome);

    // As the pointer rests on the row.
    QListView* list = lstLink();
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    QToolTip::hideText();
    QVERIFY2(tip.contains(QStringLiteral("?q=&lt;b&gt;x&lt;/b&gt;&amp;")), qPrintable(tip));
    QVERIFY(!tip.contains(QStringLiteral("<b>")));
    // Broken into lines that fit on a screen, every character of the link kept.
    const QStringList lines =
        tip.section(u'>', 1).section(QStringLiteral("</p>"), 0, 0).split(QStringLiteral("<br>"));
    // Then the outcome and the history's note, a line each.
    QCOMPARE(lines.size(), int((cut.size() + 99) / 100) + 2);
    QString joined;
    for (qsizetype i = 0; i + 2 < lines.size(); ++i) {
        QVERIFY(lines[i].size() <= 100 + 20);
        joined += lines[i];
    }
    QCOMPARE(joined, cut.toHtmlEscaped());
}

// A run of every kind of row: the count caption counts it while it lasts and sums it up at
// the end; renumbering forgets the run, as it forgets its marks.
void tst_TestRun::summaryAfterMixedRun()
{
    // The silent page holds the run for its time-out, long enough for the caption, which
    // follows a run a few times a second, to count the others.
    LinkTestRun::Limits limits = waitingLimits();
    limits.timeoutMs = 600;
    open({QStringLiteral("/plain"), QStringLiteral("/upper"), m_refused, QStringLiteral("/silent"),
          QStringLiteral("ftp://ftp.example.ru/pub/"), QStringLiteral("/soon")},
         limits);
    mnuTest()->trigger();
    QCOMPARE(countTip(), QStringLiteral("0 of 6 …"));
    // Five of the six rows can end while the silent page is still open. The caption is refreshed
    // only now and then, so it may be seen at four or at five, and either will do.
    QTRY_VERIFY2(countTip() == QStringLiteral("4 of 6 …") ||
                     countTip() == QStringLiteral("5 of 6 …"),
                 qPrintable(countTip()));
    waitForEnd();
    QCOMPARE(column(), (Lines{"1+", "2-", "3", "4", "5", "6+"}));
    // The parts add up to the six rows: 2 good, 1 dead, 2 that were tried and failed, and 1 that
    // was not tried because ftp links are left out. Failed and untried rows are counted apart,
    // though both keep a bare number in the column.
    QCOMPARE(steadyText(countTip()),
             QStringLiteral(
                 "+ 2, - 1, not marked 2 (refused 1, no answer 1), not checked 1 (ftp 1), N s"));
    // A caption's tooltip is its description for screen readers as well.
    QAccessibleInterface* caption =
        QAccessible::queryAccessibleInterface(f->window->findChild<QLabel*>("LblNumSite"));
    QCOMPARE(caption->text(QAccessible::Description), countTip());

    // Add renumbers: the marks go, and the run's summary; what the run found for each entry
    // stays in its row's tooltip, the new entry's row has none.
    f->answers.expect([](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("txtLink"))
            ->setText(QStringLiteral("http://new.example.com/"));
        ModalAnswerer::clickButton(modal, QStringLiteral("cmdAddLink"));
    });
    f->window->findChild<QAction*>(QStringLiteral("mnuADD"))->trigger();
    QCOMPARE(f->answers.pending(), 0);
    QCOMPARE(column().size(), 7);
    QCOMPARE(countTip(), QString());
    QCOMPARE(column(), (Lines{"1", "2", "3", "4", "5", "6", "7"}));
    // A line break in the tooltip means that an outcome follows the link, so it tells rows that
    // were tested from the new one, which has its link alone.
    for (int row = 0; row < 6; ++row)
        QVERIFY2(tooltipOf(row).contains(u'\n'), qPrintable(tooltipOf(row)));
    QVERIFY2(!tooltipOf(6).contains(u'\n'), qPrintable(tooltipOf(6)));
}

void tst_TestRun::endlessBody_data()
{
    QTest::addColumn<QByteArray>("prefix");
    // In MiB, turned into bytes in the test. 64 MiB is well above the 24 MiB that memory may grow,
    // so a run that kept the body would be found out.
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QString>("row");

    // Holding the body would cost the whole cap in memory.
    QTest::newRow("no marker: ends at the cap") << QByteArray() << qint64(64) << "1+";
    // The marker follows 256 KiB of blanks, and the cap of 1,024 MiB is far out of reach. Ending
    // soon is then possible only by stopping at the marker.
    QTest::newRow("marker early: ends when found")
        << QByteArray(256 * 1024, ' ') + "<TITLE>ERROR" << qint64(1024) << "1-";
}

void tst_TestRun::endlessBody()
{
    QFETCH(QByteArray, prefix);
    QFETCH(qint64, cap);
    QFETCH(QString, row);
    const qint64 capBytes = cap * 1024 * 1024;

    LocalHttpServer::Response endless = LocalHttpServer::page(prefix);
    endless.endless = true;
    m_server.route(QStringLiteral("/endless"), endless);
    LinkTestRun::Limits limits = shortLimits();
    limits.timeoutMs = 5'000;
    limits.byteCap = capBytes;
    open({QStringLiteral("/endless")}, limits);

    if (!PeakMemory::reset() || PeakMemory::statusKiB("VmRSS") < 0)
        QSKIP("no /proc memory figures here");
    const qint64 before = PeakMemory::statusKiB("VmRSS");
    mnuTest()->trigger();
    waitForEnd();
    const qint64 growthKiB = PeakMemory::statusKiB("VmHWM") - before;

    QCOMPARE(column(), Lines{row});
    QVERIFY2(growthKiB < 24 * 1024, qPrintable(QStringLiteral("grew %1 KiB").arg(growthKiB)));
    const qint64 sent = m_server.bytesSent.value(QStringLiteral("/endless"));
    if (row == QLatin1String("1+"))
        QVERIFY(sent >= capBytes);
    else
        QVERIFY2(sent < 64 * 1024 * 1024, qPrintable(QString::number(sent)));
    WAIT_COMPARE(m_server.openConnections(), 0);
}

void tst_TestRun::hostileHost_data()
{
    QTest::addColumn<Lines>("links");
    // The mark each row gets when it is fetched alone: a run over them all must give the same.
    QTest::addColumn<Lines>("marks");

    QTest::newRow("50 MB header, endless body, gzip bomb, 17 MiB page, two plain pages")
        << Lines{"/hugeHeader", "/endlessPage", "/gzipBomb", "/page17MiB", "/plain", "/plainToo"}
        << Lines{"", "+", "+", "+", "+", "+"};
    // /plain and /cutShort each appear twice. A broken transfer must spoil neither the row after
    // it nor the same link further down, and equal links are fetched and marked one by one.
    QTest::newRow("pages cut short between plain pages")
        << Lines{"/plain", "/cutShort", "/plainToo", "/cutShort", "/plain"}
        << Lines{"+", "", "+", "", "+"};
}

void tst_TestRun::hostileHost()
{
    QFETCH(Lines, links);
    QFETCH(Lines, marks);

    // The real cap, which the 17 MiB page passes.
    LinkTestRun::Limits limits = shortLimits();
    limits.byteCap = Settings::testRunByteCap;

    Lines expected;
    for (int row = 0; row < links.size(); ++row) {
        const QString& mark = marks[row];
        open({links[row]}, limits);
        mnuTest()->trigger();
        waitForEnd();
        QVERIFY2(column() == Lines{"1" + mark},
                 qPrintable(links[row] + u' ' + column().join(u' ')));
        expected << QString::number(row + 1) + mark;
    }

    open(links, limits);
    if (!PeakMemory::reset() || PeakMemory::statusKiB("VmRSS") < 0)
        QSKIP("no /proc memory figures here");
    const qint64 before = PeakMemory::statusKiB("VmRSS");
    mnuTest()->trigger();
    waitForEnd();
    const qint64 growthKiB = PeakMemory::statusKiB("VmHWM") - before;
    QCOMPARE(column(), expected);
    QVERIFY2(growthKiB < 24 * 1024, qPrintable(QStringLiteral("grew %1 KiB").arg(growthKiB)));
}

void tst_TestRun::timeOutFailsOnlyItsRow()
{
    // One at a time, so the second row starts only once the first has timed out: the run
    // must take Qt's time-out for a failed row, not for the user's stop.
    LinkTestRun::Limits limits = waitingLimits();
    limits.parallel = 1;
    open({QStringLiteral("/silent"), QStringLiteral("/plain")}, limits);
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), (Lines{"1", "2+"}));
    // Exactly one request for each row: a page that timed out is not asked for a second time.
    QCOMPARE(m_server.requests.size(), 2);
    QVERIFY(mnuTest()->isChecked());
}

void tst_TestRun::tricklingPageEndsAtTheDeadline()
{
    // The page counts as arrived, judged as far as it came, long before its last byte.
    LinkTestRun::Limits limits = shortLimits();
    // This limits a fetch as a whole, while timeoutMs stays at 1,200. At a byte every 40 ms about
    // five of the 66 bytes arrive in 200 ms. That is enough to judge the first row, while the
    // silent page has given nothing and stays unmarked.
    limits.deadlineMs = 200;
    open({QStringLiteral("/trickle"), QStringLiteral("/silent")}, limits);
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), (Lines{"1+", "2"}));
    QVERIFY2(m_server.bytesSent.value(QStringLiteral("/trickle")) < goodPage.size(),
             qPrintable(QString::number(m_server.bytesSent.value(QStringLiteral("/trickle")))));
}

void tst_TestRun::marksAccumulate()
{
    open({QStringLiteral("/plain"), m_refused, QStringLiteral("/plain")});
    QTest::mouseClick(Picture8(), Qt::LeftButton);
    waitForEnd();
    QCOMPARE(column(), (Lines{"1+", "2", "3+"}));
    QVERIFY(mnuTest()->isChecked());
    QVERIFY(Picture8()->isEnabled());

    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), (Lines{"1++", "2", "3++"}));
    // The history remembers the runs: the link that failed twice is dead since the first.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QCOMPARE(tooltipOf(1),
             m_refused + "\nnot marked: connection refused\ndead since " + today + ", 2 runs");
    QCOMPARE(steadyText(tooltipOf(0)),
             link("/plain") + "\nHTTP 200 · 66 B · N ms — no error title: +");
}

// A history that cannot be kept (here a file beside the catalogues that is no database) is
// told once, the first run goes on to its end, and so does the next, without telling again.
void tst_TestRun::historyThatCannotBeKeptIsToldOnce()
{
    Lines lines{QStringLiteral("Test sites")};
    for (const QString& l : {QStringLiteral("/plain"), m_refused})
        lines << link(l) << QStringLiteral("a site");
    f = std::make_unique<MainWindowFixture>(lines);
    f->folder.write(QStringLiteral("history.sqlite"), QByteArray(4096, 'x'));
    f->start();
    run().setLimits(shortLimits());
    f->answers.expectMessage();
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), (Lines{"1+", "2"}));
    QTRY_COMPARE(f->answers.pending(), 0);
    QCOMPARE(f->answers.messages.size(), 1);
    QCOMPARE(f->answers.messages.first(),
             "Zelmora05|The history of the links (" +
                 f->folder.filePath(QStringLiteral("history.sqlite")) +
                 ") cannot be kept: file is not a database.\n\nThe test goes on without it.");
    QCOMPARE(tooltipOf(1), m_refused + "\nnot marked: connection refused");

    mnuTest()->trigger();
    waitForEnd();
    QTest::qWait(50);
    QCOMPARE(column(), (Lines{"1++", "2"}));
    QCOMPARE(f->answers.messages.size(), 1);
    QCOMPARE(f->folder.read(QStringLiteral("history.sqlite")), QByteArray(4096, 'x'));
}

void tst_TestRun::twelveEntriesEachMarkOnItsRow_data()
{
    QTest::addColumn<int>("parallel");
    QTest::addColumn<int>("perHost");
    QTest::addColumn<int>("maxOutstanding");

    // The third number is what the server must see at its busiest. With 16 places in the run but 4
    // to a host, the host limit decides, so the expected value is 4.
    QTest::newRow("overlapped") << 16 << 4 << 4;
    QTest::newRow("one at a time") << 1 << 1 << 1;
}

void tst_TestRun::twelveEntriesEachMarkOnItsRow()
{
    QFETCH(int, parallel);
    QFETCH(int, perHost);
    QFETCH(int, maxOutstanding);

    // Earlier rows answer later, so overlapped fetches finish out of order; every third page
    // carries the marker and row 8 cannot be reached.
    Lines links;
    Lines expected;
    // The delays run from 36 ms for the first page down to 3 ms for the last. Pages 3, 6, 9 and 12
    // carry the marker, so a mark put on a neighbouring row shows up in the comparison.
    for (int i = 0; i < 12; ++i) {
        const QString path = QStringLiteral("/twelve%1").arg(i);
        LocalHttpServer::Response response =
            LocalHttpServer::page(i % 3 == 2 ? errorPage : goodPage);
        response.delayMs = (12 - i) * 3;
        m_server.route(path, response);
        // Row 8 goes to the refusing address. Its own route is added but never asked for, which
        // leaves 11 requests for 12 rows.
        links << (i == 7 ? m_refused : path);
        expected << QString::number(i + 1) + (i == 7 ? "" : i % 3 == 2 ? "-" : "+");
    }
    LinkTestRun::Limits limits = shortLimits();
    limits.parallel = parallel;
    limits.perHost = perHost;
    open(links, limits);

    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), expected);
    QCOMPARE(m_server.maxOutstanding, maxOutstanding);
    QCOMPARE(m_server.requests.size(), 11);
    // Only one at a time makes the order of the requests certain. The server then sees pages 0 to
    // 6 and goes on with 8, since page 7 was replaced by the refused address.
    if (parallel == 1) {
        for (int i = 0; i < m_server.requests.size(); ++i)
            QCOMPARE(m_server.requests.at(i).path,
                     QStringLiteral("/twelve%1").arg(i < 7 ? i : i + 1));
    }
}

// Two hosts, the first host's rows first. A host with nothing in flight goes before a second
// fetch to one that has, so each host's rows go one after another over one connection while
// places are few; with places to spare, the rows of the second host go ahead while the first
// host is at its limit.
void tst_TestRun::limitsHoldAcrossHosts_data()
{
    QTest::addColumn<int>("rowsPerHost");
    QTest::addColumn<int>("parallel");
    QTest::addColumn<int>("mostToAHost");
    QTest::addColumn<int>("connections");

    // With 6 places, 4 go to the first host and 2 to the second. When the first host's rows run
    // out, the second climbs to 4 as well, so each needs 4 connections, 8 together.
    QTest::newRow("places to spare: each host at its limit") << 10 << 6 << 4 << 8;
    // With 2 places each host has one fetch at a time, and its four rows follow each other over a
    // single connection. Two connections serve eight rows.
    QTest::newRow("one place a host: one connection each") << 4 << 2 << 1 << 2;
}

void tst_TestRun::limitsHoldAcrossHosts()
{
    QFETCH(int, rowsPerHost);
    QFETCH(int, parallel);
    QFETCH(int, mostToAHost);
    QFETCH(int, connections);

    LocalHttpServer hosts;
    QVERIFY(hosts.listen() != 0);
    if (hosts.listen(QHostAddress(QStringLiteral("127.0.0.2"))) == 0)
        QSKIP("127.0.0.2 is not a local address here");
    LocalHttpServer::Response late = LocalHttpServer::page(goodPage);
    // The delay keeps requests open long enough to overlap. Pages answered at once would not let
    // the server see the limits reached.
    late.delayMs = 50;
    hosts.route(QStringLiteral("/late"), late);

    Lines links;
    for (int i = 0; i < 2 * rowsPerHost; ++i)
        links << hosts.base(i < rowsPerHost ? 0 : 1) + QStringLiteral("/late");
    LinkTestRun::Limits limits = shortLimits();
    limits.parallel = parallel;
    // Set here and not left to the default, because the expected numbers in the table are worked
    // out from 4.
    limits.perHost = 4;
    open(links, limits);

    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), markedNumbers(2 * rowsPerHost, u'+'));
    QCOMPARE(hosts.requests.size(), 2 * rowsPerHost);
    QCOMPARE(hosts.maxOutstanding, parallel);
    QCOMPARE(hosts.maxOutstandingAt.value(QStringLiteral("127.0.0.1")), mostToAHost);
    QCOMPARE(hosts.maxOutstandingAt.value(QStringLiteral("127.0.0.2")), mostToAHost);
    QCOMPARE(hosts.connections, connections);
    // This server is a local variable and is gone before cleanup() drops the window. The window
    // therefore goes first, and the wait makes sure its connections are closed while the server
    // can still see it.
    f->window.reset();
    WAIT_COMPARE(hosts.openConnections(), 0);
}

void tst_TestRun::securePages_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("row");
    // How the row's outcome begins.
    QTest::addColumn<QString>("outcome");

    QTest::newRow("trusted certificate") << true << "/plain"
                                         << "1+"
                                         << "HTTP 200 · 66 B · N ms — no error title: +";
    QTest::newRow("trusted certificate, marked page")
        << true << "/upper"
        << "1-"
        << "HTTP 200 · 77 B · N ms — error title found: -\nfailed once";
    // The TLS layer's own words follow.
    QTest::newRow("certificate nobody trusts") << false << "/plain"
                                               << "1"
                                               << "not marked: TLS error: ";
    QTest::newRow("redirect from https to http")
        << true << "/toHttp"
        << "1"
        << "not marked: redirected from https to http\nfailed once";
}

void tst_TestRun::securePages()
{
    QFETCH(bool, trusted);
    QFETCH(QString, path);
    QFETCH(QString, row);
    QFETCH(QString, outcome);

    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS here");
    if (!trusted && underWine())
        QSKIP("Wine's Schannel takes any certificate: a refusal cannot be seen there");
    LocalHttpServer secure;
    QVERIFY(secure.listenTls() != 0);
    secure.route(QStringLiteral("/plain"), LocalHttpServer::page(goodPage));
    secure.route(QStringLiteral("/upper"), LocalHttpServer::page(errorPage));
    secure.route(QStringLiteral("/toHttp"), LocalHttpServer::redirect(m_server.base() + "/plain"));
    LinkTestRun::Limits limits = shortLimits();
    if (trusted)
        limits.caFile = m_caFile;
    open({secure.base() + path}, limits);
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), Lines{row});
    const QString tip = steadyText(tooltipOf(0));
    const QString expected = secure.base() + path + u'\n' + outcome;
    if (outcome.endsWith(u' '))
        QVERIFY2(tip.startsWith(expected) && tip.size() > expected.size(), qPrintable(tip));
    else
        QCOMPARE(tip, expected);
    QVERIFY(m_server.requests.isEmpty());
    f->window.reset();
    WAIT_COMPARE(secure.openConnections(), 0);
}

// A secure server that offers HTTP/2 gets it, on one connection that carries the host's
// fetches as streams: the first ones wait for it, and once a page came over it the host takes
// more streams at a time than the per-host limit of connections, within the overall limit.
void tst_TestRun::http2_data()
{
    QTest::addColumn<int>("parallel");
    QTest::addColumn<int>("perHost");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("maxStreams");

    QTest::newRow("one at a time") << 1 << 1 << 3 << 1;
    QTest::newRow("the first ones wait for the connection") << 8 << 4 << 4 << 4;
    QTest::newRow("streams beyond the per-host limit")
        << 64 << 2 << 40 << Settings::testRunStreamsPerHost;
    QTest::newRow("within the overall limit") << 8 << 4 << 20 << 8;
}

void tst_TestRun::http2()
{
    QFETCH(int, parallel);
    QFETCH(int, perHost);
    QFETCH(int, links);
    QFETCH(int, maxStreams);

    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS here");
    if (underWine())
        QSKIP("curl offers no HTTP/2 over TLS under Wine: it leaves ALPN out there");
    LocalHttp2Server secure;
    QVERIFY(secure.listen() != 0);
    secure.body = goodPage;
    secure.delayMs = 30;
    LinkTestRun::Limits limits = shortLimits();
    limits.caFile = m_caFile;
    limits.parallel = parallel;
    limits.perHost = perHost;
    open(Lines(links, secure.base() + QStringLiteral("/page")), limits);
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), markedNumbers(links, u'+'));
    QCOMPARE(secure.refusedConnections, 0);
    QCOMPARE(secure.requests, links);
    QCOMPARE(secure.connections, 1);
    QCOMPARE(secure.maxOpenStreams, maxStreams);
    QCOMPARE(steadyText(tooltipOf(0)).section(u'\n', 1),
             QStringLiteral("HTTP 200 · 66 B · N ms — no error title: +"));
    f->window.reset();
    WAIT_COMPARE(secure.openConnections(), 0);
}

// Fetches to one host go over connections kept open: the server counts them. A connection
// taken again counts against the per-host limit as a new one does.
void tst_TestRun::connectionsReused_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<int>("parallel");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("connections");

    QTest::newRow("one at a time, three pages") << false << 1 << 3 << 1;
    QTest::newRow("four at a time, eight pages") << false << 4 << 8 << 4;
    // A secure host that answers HTTP/1.1 keeps a connection for each fetch in flight.
    QTest::newRow("over TLS, four at a time, eight pages") << true << 8 << 8 << 4;
}

void tst_TestRun::connectionsReused()
{
    QFETCH(bool, secure);
    QFETCH(int, parallel);
    QFETCH(int, links);
    QFETCH(int, connections);

    LocalHttpServer tls;
    LocalHttpServer& server = secure ? tls : m_server;
    if (secure)
        QVERIFY(tls.listenTls() != 0);
    LocalHttpServer::Response slow = LocalHttpServer::page(goodPage);
    slow.delayMs = 50;
    server.route(QStringLiteral("/slow"), slow);
    LinkTestRun::Limits limits = shortLimits();
    limits.parallel = parallel;
    limits.caFile = m_caFile;
    open(Lines(links, server.base() + QStringLiteral("/slow")), limits);
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), markedNumbers(links, u'+'));
    QCOMPARE(server.requests.size(), links);
    QCOMPARE(server.connections, connections);
    QCOMPARE(server.maxOutstanding, std::min(parallel, Settings::testRunPerHost));
    f->window.reset();
    WAIT_COMPARE(server.openConnections(), 0);
}

// Hosts that take turns, row by row, more of them than curl keeps connections for by itself
// (four for each fetch in flight): each host's links go out over one connection all the same.
void tst_TestRun::connectionsReusedAcrossManyHosts()
{
    constexpr int hosts = 40;
    constexpr int rowsPerHost = 3;
    LocalHttpServer servers;
    for (int host = 1; host <= hosts; ++host) {
        if (servers.listen(QHostAddress(quint32(0x7f000000 + host))) == 0)
            QSKIP("127.0.0.1 to 127.0.0.40 are not all local addresses here");
    }
    LocalHttpServer::Response soon = LocalHttpServer::page(goodPage);
    soon.delayMs = 10;
    servers.route(QStringLiteral("/soon"), soon);
    Lines links;
    for (int row = 0; row < hosts * rowsPerHost; ++row)
        links << servers.base(row % hosts) + QStringLiteral("/soon");
    LinkTestRun::Limits limits = shortLimits();
    limits.parallel = 8;
    open(links, limits);
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), markedNumbers(hosts * rowsPerHost, u'+'));
    QCOMPARE(servers.requests.size(), hosts * rowsPerHost);
    // A connection for each host, taken again for its later rows: without reuse there would
    // be one for each of the 120 rows. At the end of the run, when every host left has a fetch
    // in flight, a free place takes a second fetch to one of them on a new connection, so how
    // many more than one a host depends on how the last fetches interleave (up to one for each
    // other place); under Wine curl now and then also takes a kept connection for gone.
    QVERIFY2(servers.connections >= hosts && servers.connections < hosts + limits.parallel,
             qPrintable(QString::number(servers.connections)));
    QCOMPARE(servers.maxOutstanding, 8);
    f->window.reset();
    WAIT_COMPARE(servers.openConnections(), 0);
}

// A kept connection that its server closes while it waits is not taken again: the next run
// opens a new one and every row is marked as before.
void tst_TestRun::keptConnectionClosedByServer()
{
    m_server.route(QStringLiteral("/page"), LocalHttpServer::page(goodPage));
    LinkTestRun::Limits limits = shortLimits();
    limits.parallel = 1;
    open(Lines(2, QStringLiteral("/page")), limits);
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), (Lines{"1+", "2+"}));
    QCOMPARE(m_server.connections, 1);

    m_server.closeIdleConnections();
    WAIT_COMPARE(m_server.openConnections(), 0);
    // Until the closing has reached the client's end of the connection, nothing could tell the
    // client that it is closed.
    WAIT_COMPARE(m_server.clientEndsOpen(), 0);
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(column(), (Lines{"1++", "2++"}));
    QCOMPARE(m_server.requests.size(), 4);
    QCOMPARE(m_server.connections, 2);
}

// Behind a proxy that, like a default squid, tunnels only to port 443: plain http goes to it as
// an ordinary request, https through a tunnel, and no_proxy is honoured. The proxy sends every
// plain request to the test server, whatever host it names. Its own answers (credentials asked
// for, a host it could not reach) leave the link unmarked, as a proxy's failure; credentials
// given in the proxy's address are used and never shown.
void tst_TestRun::throughProxy_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("noProxy");
    // Whether the proxy lets a tunnel through to the secure test server's port.
    QTest::addColumn<bool>("tunnel");
    // How the proxy behaves: "" passes everything on; "credentials" asks for someone:s3cret;
    // "given" asks for them and the proxy's address has them, "wrong" has others; a status
    // (with header fields after it) is the proxy's own answer to every request.
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("outcome");
    // What the proxy was asked; "" for nothing.
    QTest::addColumn<QString>("asked");

    const QString plain = QStringLiteral("GET http://far.example/plain HTTP/1.1");
    const QString tunnelled = QStringLiteral("CONNECT 127.0.0.1:$ HTTP/1.1");
    QTest::newRow("http link") << "http://far.example/plain"
                               << "" << false << ""
                               << "HTTP 200 · 66 B · N ms — no error title: +" << plain;
    QTest::newRow("host name in another script")
        << "http://пример.испытание/upper"
        << "" << false << ""
        << "HTTP 200 · 77 B · N ms — error title found: -\nfailed once"
        << "GET http://xn--e1afmkfd.xn--80akhbyknj4f/upper HTTP/1.1";
    QTest::newRow("https link, tunnel refused")
        << "$/plain"
        << "" << false << ""
        << "not marked: proxy error: the proxy refused the tunnel (HTTP 403)" << tunnelled;
    QTest::newRow("https link, tunnel allowed")
        << "$/plain"
        << "" << true << ""
        << "HTTP 200 · 66 B · N ms — no error title: +" << tunnelled;
    QTest::newRow("host in no_proxy") << "@/plain"
                                      << "localhost, 127.0.0.1" << false << ""
                                      << "HTTP 200 · 66 B · N ms — no error title: +"
                                      << "";
    QTest::newRow("domain in no_proxy") << "http://www.far.example/plain"
                                        << ".far.example" << false << ""
                                        << "not marked: host not found\nfailed once"
                                        << "";
    QTest::newRow("proxy gone") << "http://far.example/plain"
                                << "" << false << ""
                                << "not marked: proxy error: cannot connect to the proxy"
                                << "";
    QTest::newRow("http link, credentials asked for")
        << "http://far.example/plain"
        << "" << false << "credentials"
        << "not marked: proxy error: the proxy wants credentials" << plain;
    QTest::newRow("https link, credentials asked for")
        << "$/plain"
        << "" << true << "credentials"
        << "not marked: proxy error: the proxy wants credentials" << tunnelled;
    QTest::newRow("http link, credentials given")
        << "http://far.example/plain"
        << "" << false << "given"
        << "HTTP 200 · 66 B · N ms — no error title: +" << plain;
    QTest::newRow("https link, credentials given")
        << "$/plain"
        << "" << true << "given"
        << "HTTP 200 · 66 B · N ms — no error title: +" << tunnelled;
    QTest::newRow("http link, wrong credentials")
        << "http://far.example/plain"
        << "" << false << "wrong"
        << "not marked: proxy error: the proxy refused the credentials" << plain;
    QTest::newRow("https link, wrong credentials")
        << "$/plain"
        << "" << true << "wrong"
        << "not marked: proxy error: the proxy refused the credentials" << tunnelled;
    QTest::newRow("http link, the proxy's 502")
        << "http://far.example/plain"
        << "" << false << "502"
        << "not marked: proxy error: the proxy could not reach the host (HTTP 502)" << plain;
    QTest::newRow("http link, the proxy's 504")
        << "http://far.example/plain"
        << "" << false << "504"
        << "not marked: proxy error: the proxy could not reach the host (HTTP 504)" << plain;
    QTest::newRow("https link, the proxy's 502")
        << "$/plain"
        << "" << true << "502"
        << "not marked: proxy error: the proxy could not reach the host (HTTP 502)" << tunnelled;
    QTest::newRow("http link, squid's error")
        << "http://far.example/plain"
        << "" << false << "503\nX-Squid-Error: ERR_DNS_FAIL 0"
        << "not marked: proxy error: the proxy could not get the page: ERR_DNS_FAIL 0 (HTTP 503)"
        << plain;
    QTest::newRow("http link, a Proxy-Status error")
        << "http://far.example/plain"
        << "" << false << "403\nProxy-Status: proxy.example; error=destination_ip_prohibited"
        << "not marked: proxy error: the proxy could not get the page: "
           "destination_ip_prohibited (HTTP 403)"
        << plain;
    // The page's own 503, passed on, is the page's.
    QTest::newRow("http link, the page's 503")
        << "http://far.example/unavailable"
        << "" << false << ""
        << "HTTP 503 · 66 B · N ms — error status: -\nfailed once"
        << "GET http://far.example/unavailable HTTP/1.1";
}

void tst_TestRun::throughProxy()
{
    QFETCH(QString, link);
    QFETCH(QString, noProxy);
    QFETCH(bool, tunnel);
    QFETCH(QString, proxy);
    QFETCH(QString, outcome);
    QFETCH(QString, asked);

    LocalHttpServer secure;
    QVERIFY(secure.listenTls() != 0);
    secure.route(QStringLiteral("/plain"), LocalHttpServer::page(goodPage));
    const QString securePort = QString::number(QUrl(secure.base()).port());
    LocalProxy local;
    QVERIFY(local.listen(QHostAddress::LocalHost, quint16(QUrl(m_server.base()).port())) != 0);
    if (tunnel)
        local.allowTunnelTo(quint16(securePort.toUInt()));
    // curl asks the test's resolver through the proxy the environment names, as a tunnel.
    const quint16 resolverPort = quint16(QUrl(m_resolver.address()).port());
    local.allowTunnelTo(resolverPort);
    const QStringList behaviour = proxy.split(u'\n');
    QByteArray proxyAddress = local.address().toLatin1();
    if (proxy == u"credentials" || proxy == u"given" || proxy == u"wrong")
        local.requireCredentials("someone", "s3cret");
    if (proxy == u"given")
        proxyAddress.replace("http://", "http://someone:s3cret@");
    if (proxy == u"wrong")
        proxyAddress.replace("http://", "http://someone:s3cretly@");
    if (const int status = behaviour.value(0).toInt(); status > 0) {
        QList<QByteArray> headers;
        for (const QString& field : behaviour.mid(1))
            headers << field.toLatin1();
        local.answerItself(status, headers);
    }
    if (qstrcmp(QTest::currentDataTag(), "proxy gone") == 0)
        proxyAddress = m_refused.toLatin1();
    qputenv("http_proxy", proxyAddress);
    qputenv("https_proxy", proxyAddress);
    qputenv("no_proxy", noProxy.toLatin1());
    const auto unset = qScopeGuard([] {
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        qunsetenv("no_proxy");
    });

    LinkTestRun::Limits limits = shortLimits();
    limits.caFile = m_caFile;
    const QString address =
        QString(link).replace(u'$', secure.base()).replace(u'@', m_server.base());
    open({address}, limits);
    mnuTest()->trigger();
    waitForEnd();
    QCOMPARE(steadyText(tooltipOf(0)), address + u'\n' + outcome);
    QStringList requests = local.requests;
    requests.removeAll(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(resolverPort));
    QCOMPARE(requests.value(0), QString(asked).replace(u'$', securePort));
    if (proxy == u"given")
        QCOMPARE(local.credentials.value(0), QByteArray("someone:s3cret"));
    // The password is the proxy's business alone.
    for (const QString& shown :
         {tooltipOf(0), accessibleDescriptionOf(0), countTip(), f->window->windowTitle()})
        QVERIFY2(!shown.contains(QLatin1String("s3cret")), qPrintable(shown));
    f->window.reset();
    WAIT_COMPARE(secure.openConnections(), 0);
}

void tst_TestRun::testDuringRunStopsIt()
{
    open(Lines(8, QStringLiteral("/silent")));
    QTest::mouseClick(Picture8(), Qt::LeftButton);
    // Eight links to one host, and the default limits let four go at once. Waiting for the fourth
    // request makes sure that all of them are really under way when the run is stopped.
    WAIT_COMPARE(m_server.requests.size(), 4);

    // During a run this same menu entry stops it and does not start another. The state is checked
    // at once, without running the event loop: the stop is complete when trigger() returns.
    mnuTest()->trigger();
    QVERIFY(!run().isRunning());
    QVERIFY(mnuTest()->isChecked());
    QVERIFY(Picture8()->isEnabled());
    WAIT_COMPARE(m_server.openConnections(), 0);
    // Gives a fetch that was wrongly started after the stop time to reach the server and be
    // counted.
    QTest::qWait(150);
    QCOMPARE(m_server.requests.size(), 4);
    QCOMPARE(column(), (Lines{"1", "2", "3", "4", "5", "6", "7", "8"}));
    // The rows being fetched say they were stopped, the others were never reached.
    for (int row = 0; row < 8; ++row)
        QCOMPARE(tooltipOf(row),
                 link(QStringLiteral("/silent")) +
                     (row < 4 ? QStringLiteral("\nnot marked: stopped") : QString()));
    // The four fetches that were cut off count as not marked. The four that were never started
    // appear only in the words "after 4 of 8".
    QCOMPARE(steadyText(countTip()),
             QStringLiteral("+ 0, - 0, not marked 4 (stopped 4), N s, stopped after 4 of 8"));

    // Nothing of the stopped run holds the next one back.
    QTest::mouseClick(Picture8(), Qt::LeftButton);
    // Four from the stopped run and four new ones. If the stopped fetches still held their places,
    // the second run could not start any.
    WAIT_COMPARE(m_server.requests.size(), 8);
    QVERIFY(run().isRunning());
    mnuTest()->trigger();
    QVERIFY(!run().isRunning());
}

void tst_TestRun::catalogueSwitchDuringRunStopsIt()
{
    FakePageFetch& fetch =
        openFaked({QStringLiteral("/late"), QStringLiteral("/late"), QStringLiteral("/late")});
    f->folder.write(QStringLiteral("mail.zlmr"),
                    catalogueBytes({"Mails", "a@example.com", "A", "b@example.com", "B",
                                    "c@example.com", "C"}));
    mnuTest()->trigger();
    QCOMPARE(fetch.inFlight(), 3);

    auto* optMail = f->window->findChild<QRadioButton*>(QStringLiteral("optMail"));
    QTest::mouseClick(optMail, Qt::LeftButton);
    QCOMPARE(f->window->FileNameLoad(), QStringLiteral("mail.zlmr"));
    QVERIFY(!run().isRunning());
    QVERIFY(mnuTest()->isChecked());
    QVERIFY(Picture8()->isEnabled());

    // The fetches were dropped: no page can come back to mark the mail entries.
    QCOMPARE(fetch.inFlight(), 0);
    for (std::size_t i = 0; i < fetch.started.size(); ++i)
        QCOMPARE(fetch.answer(i, 200, goodPage), qint64(-1));
    QCOMPARE(column(), (Lines{"1", "2", "3"}));
}

void tst_TestRun::editingDuringRun_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Lines>("column");

    // Add and Delete change the numbering and so end the run, leaving four and two bare rows. Edit
    // keeps every row in its place, and the marks arrive as usual.
    QTest::newRow("Add stops the run") << "mnuADD" << Lines{"1", "2", "3", "4"};
    QTest::newRow("Delete stops the run") << "mnuDelete" << Lines{"1", "2"};
    QTest::newRow("Edit lets it go on") << "mnuEDIT" << Lines{"1+", "2+", "3+"};
}

void tst_TestRun::editingDuringRun()
{
    QFETCH(QString, command);
    QFETCH(Lines, column);

    FakePageFetch& fetch =
        openFaked({QStringLiteral("/late"), QStringLiteral("/late"), QStringLiteral("/late")});
    mnuTest()->trigger();
    QCOMPARE(fetch.inFlight(), 3);

    auto* lstLink = f->window->findChild<QListView*>(QStringLiteral("lstLink"));
    // Edit and Delete work on the selected entry, so one has to be chosen before the command is
    // triggered.
    lstLink->setCurrentIndex(lstLink->model()->index(0, 0));
    QCOMPARE(f->window->selectedIndex(), 0);
    // Add and Edit open a dialog that must be answered in advance. For Delete no answer is laid
    // out, and the command has to be done without one.
    if (command == u"mnuADD") {
        f->answers.expect([](QWidget* modal) {
            modal->findChild<QLineEdit*>(QStringLiteral("txtLink"))
                ->setText(QStringLiteral("http://new.example.com/"));
            ModalAnswerer::clickButton(modal, QStringLiteral("cmdAddLink"));
        });
    } else if (command == u"mnuEDIT") {
        f->answers.expectButton(QStringLiteral("Command1"));
    }
    f->window->findChild<QAction*>(command)->trigger();
    QCOMPARE(f->answers.pending(), 0);

    // The pages come back now: a stopped run dropped their fetches and marks none of them.
    QCOMPARE(fetch.inFlight(), command == u"mnuEDIT" ? 3 : 0);
    // After Edit these three answers end the run. After Add or Delete they fall on fetches already
    // dropped, and waitForEnd() returns at once.
    for (std::size_t i = 0; i < fetch.started.size(); ++i)
        fetch.answer(i, 200, goodPage);
    waitForEnd();
    // The expected column from QFETCH hides the method of the same name, hence this->.
    QCOMPARE(this->column(), column);
    QVERIFY(mnuTest()->isChecked());
    QVERIFY(Picture8()->isEnabled());
}

void tst_TestRun::closeDuringRun_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("window closed") << true;
    QTest::newRow("window destroyed without closing") << false;
}

void tst_TestRun::closeDuringRun()
{
    QFETCH(bool, closeFirst);

    // Seven links, of which four silent ones are in flight and three wait their turn. The waiting
    // ones would show up as more requests if the run went on after its window.
    open(Lines(6, QStringLiteral("/silent")) << QStringLiteral("/late"));
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    mnuTest()->trigger();
    WAIT_COMPARE(m_server.requests.size(), 4);

    if (closeFirst) {
        // As the program does: closing the last window ends the event loop.
        bool closed = false;
        // Closing happens from inside the event loop that is started below. Without a running
        // loop, the end of the program that follows the last window could not be seen.
        QTimer::singleShot(0, f->window.get(), [&] {
            closed = f->window->close();
            QVERIFY(!run().isRunning());
        });
        // A way out if closing does not end the loop: exec() then returns 1 after five seconds and
        // the comparison fails, where otherwise the test would hang.
        QTimer::singleShot(5'000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(closed);
        QCOMPARE(lastWindowClosed.size(), 1);
    }
    // In the second data row this is the first the window hears of its end, so taking it down must
    // stop the run by itself. In the first row the run has already been stopped by closing.
    f->window.reset();
    WAIT_COMPARE(m_server.openConnections(), 0);
    // Nothing of the run comes back later.
    QTest::qWait(200);
    // Still the first four. Neither the end of the silent fetches nor the freed places led to
    // another request.
    QCOMPARE(m_server.requests.size(), 4);
}

// Closing the window in the middle of a run keeps in the history what the run had found, so
// that zlmr check --skip-recent goes on from there; the page cut off is not kept.
void tst_TestRun::closingKeepsWhatWasFound()
{
    LinkTestRun::Limits limits = shortLimits();
    limits.parallel = 1;
    open({QStringLiteral("/plain"), m_refused, QStringLiteral("/silent")}, limits);
    mnuTest()->trigger();
    WAIT_COMPARE(m_server.requests.size(), 2);
    QVERIFY(run().isRunning());
    QVERIFY(f->window->close());
    const QString database = f->folder.filePath(QStringLiteral("history.sqlite"));
    SqliteLinkHistory history(database);
    const std::optional<LinkHistory::Record> alive =
        history.find(link(QStringLiteral("/plain"))).value_or(std::nullopt);
    QVERIFY(alive);
    QCOMPARE(alive->lastAlive, alive->lastChecked);
    QCOMPARE(
        history.find(m_refused).value_or(std::nullopt).value_or(LinkHistory::Record()).failedRuns,
        1);
    QVERIFY(!history.find(link(QStringLiteral("/silent"))).value_or(std::nullopt));
    f->window.reset();
}

// "Look up archived copies" is off until the user turns it on, and stays as the user left it
// from one start to the next. On, each dead link is looked up, its tooltip names the nearest
// copy, and "Open archived copy" opens it in the browser.
void tst_TestRun::archivedCopies()
{
    const QString dead = link(QStringLiteral("/notFound"));
    const QString copy = "http://web.archive.org/web/20130919044612/" + dead;
    m_archive.route("/available?url=" + QUrl::toPercentEncoding(dead),
                    LocalHttpServer::page("{\"archived_snapshots\": {\"closest\": {\"available\": "
                                          "true, \"url\": \"" +
                                          copy.toUtf8() +
                                          "\", \"timestamp\": \"20130919044612\"}}}"));
    // The window started anew on the same program folder.
    const auto start = [&] {
        if (f) {
            f->window.reset();
            f->start();
        } else {
            open({QStringLiteral("/plain"), QStringLiteral("/notFound")});
        }
        run().setArchiveService(m_archive.base() + "/available?url=");
        return f->action("mnuArchive");
    };
    const auto test = [&] {
        mnuTest()->trigger();
        waitForEnd();
    };

    QAction* mnuArchive = start();
    QVERIFY(mnuArchive->isCheckable());
    QVERIFY(!mnuArchive->isChecked());
    test();
    QVERIFY(m_archive.requests.isEmpty());
    QCOMPARE(steadyText(tooltipOf(1)),
             dead + "\nHTTP 404 · 24 B · N ms — error status: -\nfailed once");

    mnuArchive->trigger();
    QVERIFY(mnuArchive->isChecked());
    test();
    QCOMPARE(column(), (Lines{"1++", "2--"}));
    QCOMPARE(m_archive.requests.size(), 1);
    QCOMPARE(steadyText(tooltipOf(1)),
             dead + "\nHTTP 404 · 24 B · N ms — error status: -\ndead since " +
                 QDate::currentDate().toString(Qt::ISODate) +
                 ", 2 runs\narchived copy of 2013-09-19: " + copy);
    f->select(1);
    f->action("mnuOpenArchived")->trigger();
    QCOMPARE(f->folder.shell->opened, QList<QUrl>{QUrl(copy)});
    f->answers.expectMessage();
    f->select(0);
    f->action("mnuOpenArchived")->trigger();
    QCOMPARE(f->answers.messages.value(0),
             "Zelmora05|No archived copy is known for this link: turn on \"Look up archived "
             "copies\" and test the links.");

    // Kept beside the catalogues, with the history: on at the next start, and off again.
    mnuArchive = start();
    QVERIFY(mnuArchive->isChecked());
    mnuArchive->trigger();
    QVERIFY(!mnuArchive->isChecked());
    QVERIFY(!start()->isChecked());
    QCOMPARE(SqliteLinkHistory(f->folder.filePath(QStringLiteral("history.sqlite")))
                 .setting(QStringLiteral("archive")),
             std::optional<QString>(QStringLiteral("off")));
}

// Links > "Update moved links..." lists each link the last test found moved for good as old →
// new, all ticked; OK puts the ticked ones in place as one step that Undo takes back whole.
// The descriptions and marks stay, and nothing reaches the file until the user saves.
void tst_TestRun::updateMovedLinks()
{
    const QString base = m_server.base();
    f = std::make_unique<MainWindowFixture>(
        Lines{"Moves", base + "/moved", "first", base + "/found", "second", base + "/plain",
              "third", base + "/moved308#part", "fourth", base + "/movedToGone", "fifth",
              base + "/movedTwice", "sixth"});
    f->start();
    run().setLimits(shortLimits());
    const QByteArray file = f->folder.read(QStringLiteral("link.zlmr"));

    // Before a test: nothing is known to have moved.
    f->answers.expectMessage();
    f->action("mnuMoved")->trigger();
    QCOMPARE(f->answers.messages.value(0),
             QStringLiteral("Zelmora05|The last test found no link of this catalogue moved for "
                            "good."));

    mnuTest()->trigger();
    waitForEnd();
    const WindowState tested = f->state();
    QStringList listed;
    f->answers.expect([&](QWidget* modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("frmMoved"));
        QCOMPARE(modal->windowTitle(), QStringLiteral("Update moved links"));
        auto* list = modal->findChild<QListWidget*>(QStringLiteral("lstMoved"));
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text() +
                          (list->item(i)->checkState() == Qt::Checked ? " [x]" : " [ ]");
        list->item(1)->setCheckState(Qt::Unchecked);
        ModalAnswerer::clickButton(modal, QStringLiteral("cmdOK"));
    });
    f->action("mnuMoved")->trigger();
    QCOMPARE(listed, (Lines{base + "/moved → " + base + "/plain [x]",
                            base + "/moved308#part → " + base + "/plain#part [x]",
                            base + "/movedTwice → " + base + "/plain [x]"}));
    WindowState updated = tested;
    updated.links[0] = base + "/plain";
    updated.links[5] = base + "/plain";
    updated.saved = false;
    QCOMPARE(f->state(), updated);
    QCOMPARE(f->folder.read(QStringLiteral("link.zlmr")), file);
    // The finding was the old link's.
    QCOMPARE(tooltipOf(0), base + "/plain");

    f->action("mnuUndo")->trigger();
    QCOMPARE(f->state(), tested);
    QCOMPARE(steadyText(tooltipOf(0)), base + "/moved\nHTTP 200 · 66 B · N ms · moved to " + base +
                                           "/plain — no error title: +");
    f->action("mnuRedo")->trigger();
    QCOMPARE(f->state(), updated);

    // What is left is listed again; Cancel changes nothing.
    listed.clear();
    f->answers.expect([&](QWidget* modal) {
        auto* list = modal->findChild<QListWidget*>(QStringLiteral("lstMoved"));
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        ModalAnswerer::clickButton(modal, QStringLiteral("cmdCancel"));
    });
    f->action("mnuMoved")->trigger();
    QCOMPARE(listed, Lines{base + "/moved308#part → " + base + "/plain#part"});
    QCOMPARE(f->state(), updated);
}

// The .moc file has to be included after the class, because the class and its Q_OBJECT stand in a
// source file and not in a header. Without it the test slots could not be found.
ZELMORA_TEST_MAIN(tst_TestRun)
#include "tst_testrun.moc"
