// Titles of pages for links that come without a description: reading a title from the head of a
// page, and fetching the titles of many links within the limits of a link test, against a fetch
// ended by hand and against a real server on 127.0.0.1.
#include "Settings.h"
#include "interchange/PageTitle.h"
#include "interchange/TitleFetch.h"
#include "platform/Charsets.h"
#include "support/FakePageFetch.h"
#include "support/LocalHttpServer.h"

#include <QSignalSpy>
#include <QTest>

#include <map>

using Lines = QStringList;

namespace {

// By the program's own charsets: Qt for Windows has none but Unicode's and Latin-1.
QByteArray cp1251(const QString& text)
{
    Charsets::Encoder encoder("windows-1251");
    return encoder(text);
}

QByteArray utf16le(const QString& text)
{
    return QByteArray("\xFF\xFE") +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// What a run of a TitleFetch told, by index: the title, or "(reason)" where there was none.
struct Told
{
    std::map<int, QString> results;
    int times = 0;
};

void record(TitleFetch& fetch, Told& told)
{
    QObject::connect(
        &fetch, &TitleFetch::fetched, &fetch, [&told](int index, const TitleFetch::Result& result) {
            ++told.times;
            told.results[index] =
                result.title.isEmpty() ? u'(' + TitleFetch::reason(result) + u')' : result.title;
        });
}

} // namespace

class tst_Titles : public QObject
{
    Q_OBJECT

private slots:
    void readsTitle_data();
    void readsTitle();
    void readerTakesOnlyTheHead_data();
    void readerTakesOnlyTheHead();
    void fetchesWithinTheLimits();
    void fetchesOnlyWebPages();
    void titleOnlyFromLivePages();
    void stopEndsEveryFetch();
    void realServer();
};

void tst_Titles::readsTitle_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("title");

    const QString russian = QStringLiteral("Новости — главное");
    QTest::newRow("plain") << QByteArray("<html><head><title>A page</title></head>") << "A page";
    QTest::newRow("attributes, upper case, white space folded")
        << QByteArray("<HTML><HEAD><TITLE lang=en>\n  A \t page\r\n </TITLE>") << "A page";
    QTest::newRow("references resolved")
        << QByteArray("<title>Tom &amp; Jerry &laquo;&#1071;&#x44F;&raquo; &bogus; &amp</title>")
        << QStringLiteral("Tom & Jerry «Яя» &bogus; &amp");
    QTest::newRow("undeclared UTF-8") << ("<title>" + russian.toUtf8() + "</title>") << russian;
    QTest::newRow("undeclared, not UTF-8: Windows-1251")
        << ("<title>" + cp1251(russian) + "</title>") << russian;
    QTest::newRow("meta charset") << ("<meta charset=\"windows-1251\"><title>" + cp1251(russian) +
                                      "</title>")
                                  << russian;
    Charsets::Encoder koi8("KOI8-R");
    const QString news = QStringLiteral("Новости дня");
    QTest::newRow("meta http-equiv, KOI8-R")
        << ("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><title>" +
            QByteArray(koi8(news)) + "</title>")
        << news;
    QTest::newRow("Latin-1 read as Windows-1252")
        << QByteArray("<meta charset=iso-8859-1><title>caf\xE9 \x93quoted\x94</title>")
        << QStringLiteral("café “quoted”");
    // The HTML standard: a declaration of UTF-16 in ASCII bytes means UTF-8, and UTF-7 is no
    // charset a page may declare.
    QTest::newRow("declared UTF-16, read as UTF-8")
        << ("<meta charset=utf-16><title>" + russian.toUtf8() + "</title>") << russian;
    QTest::newRow("declared UTF-7, not honoured")
        << QByteArray("<meta charset=utf-7><title>+ADw-b+AD4-</title>")
        << QStringLiteral("+ADw-b+AD4-");
    QTest::newRow("byte order mark, UTF-16")
        << utf16le(QStringLiteral("<title>") + russian + QStringLiteral("</title>")) << russian;
    QTest::newRow("control characters and NUL dropped")
        << QByteArray("<title>a\x01\x1b[31mb\0c</title>", 25) << "a [31mb c";
    QTest::newRow("in a comment, a script, a style: not the title")
        << QByteArray("<!-- <title>old</title> --><script>var t = '<title>js</title>';</script>"
                      "<style>/* <title> */</style><title>real</title>")
        << "real";
    QTest::newRow("only in the body's SVG: none")
        << QByteArray("<head></head><body><svg><title>icon</title></svg>") << "";
    QTest::newRow("none") << QByteArray("<html><head><meta charset=utf-8></head>") << "";
    QTest::newRow("empty") << QByteArray("<title> \n </title>") << "";
    QTest::newRow("never closed") << QByteArray("<title>cut off in the mid") << "";
    QTest::newRow("no HTML at all") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "";

    // Cut at a word, an ellipsis after it, within the longest.
    const QString word = QStringLiteral("слово ");
    const QString longTitle = word.repeated(100);
    const QString cut = longTitle.left(longTitle.left(PageTitle::longest).lastIndexOf(u' ')) + u'…';
    QTest::newRow("long: cut at a word") << ("<title>" + longTitle.toUtf8() + "</title>") << cut;
    const QString unbroken(2 * PageTitle::longest, u'x');
    QTest::newRow("long without a blank: cut") << ("<title>" + unbroken.toLatin1() + "</title>")
                                               << unbroken.left(PageTitle::longest - 1) + u'…';
}

void tst_Titles::readsTitle()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, title);

    const QString read = PageTitle::read(head);
    QCOMPARE(read, title);
    QVERIFY(read.size() <= PageTitle::longest);
    // The same in pieces of any size.
    for (const qsizetype size : {1, 7, 4096}) {
        PageTitle::Reader reader;
        for (qsizetype at = 0;
             at < head.size() &&
             reader.feed(QByteArrayView(head).sliced(at).first(std::min(size, head.size() - at)));
             at += size) {
        }
        QCOMPARE(reader.title(), title);
    }
}

// The reader wants no more once the title has ended or the body has begun, and never more than
// the head's bound: what a page sends after that is not read.
void tst_Titles::readerTakesOnlyTheHead_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<qsizetype>("taken");
    QTest::addColumn<QString>("title");

    const QByteArray after(1024 * 1024, 'x');
    const QByteArray head = "<html><head><title>T</title>";
    QTest::newRow("after the title") << head + after << qsizetype(head.size()) << "T";
    const QByteArray body = "<html><head></head><body>";
    QTest::newRow("once the body begins") << body + after << qsizetype(body.size()) << "";
    // A "</title" in a script does not end the reading before the title.
    const QByteArray tricky = "<script>s='</title>'</script><title>U</title>";
    QTest::newRow("a closing tag in a script first")
        << tricky + after << qsizetype(tricky.size()) << "U";
    QTest::newRow("a head without end")
        << QByteArray(2 * PageTitle::headBytes, ' ') << PageTitle::headBytes << "";
}

void tst_Titles::readerTakesOnlyTheHead()
{
    QFETCH(QByteArray, page);
    QFETCH(qsizetype, taken);
    QFETCH(QString, title);

    PageTitle::Reader reader;
    qsizetype fed = 0;
    constexpr qsizetype piece = 16;
    while (fed < page.size()) {
        const QByteArrayView next =
            QByteArrayView(page).sliced(fed).first(std::min(piece, page.size() - fed));
        fed += next.size();
        if (!reader.feed(next))
            break;
    }
    // It asks for no more than the piece that held what it needed.
    QVERIFY2(fed >= taken && fed < taken + piece, qPrintable(QString::number(fed)));
    QCOMPARE(reader.title(), title);
    QVERIFY(!reader.feed("<title>late</title>"));
}

// A long list over a few hosts and many: never more fetches at once than the run allows, nor
// more to one host, each link told of once, with the test run's options.
void tst_Titles::fetchesWithinTheLimits()
{
    FakePageFetch fake;
    TitleFetch fetch(fake);
    Told told;
    record(fetch, told);
    QSignalSpy finished(&fetch, &TitleFetch::finished);

    QStringList links;
    for (int i = 0; i < 20; ++i)
        links << QStringLiteral("http://one.example/%1").arg(i);
    for (int i = 0; i < 200; ++i)
        links << QStringLiteral("http://host%1.example/").arg(i);
    fetch.start(links);
    QVERIFY(fetch.isRunning());
    QCOMPARE(fake.inFlight(), Settings::testRunParallel);
    // Each answer lets the next fetch start: the loop runs on over them until all are done.
    for (std::size_t i = 0; i < fake.started.size(); ++i)
        fake.answer(i, 200, "<title>" + fake.started[i]->address.toLatin1() + "</title>");
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(told.times, int(links.size()));
    for (int i = 0; i < links.size(); ++i)
        QCOMPARE(told.results[i], links[i]);
    QCOMPARE(fake.started.size(), std::size_t(links.size()));
    QVERIFY(fake.maxInFlight <= Settings::testRunParallel);
    QCOMPARE(fake.maxInFlightTo(QStringLiteral("one.example")), Settings::testRunPerHost);
    const PageFetch::Options& options = fake.started.front()->options;
    QCOMPARE(options.userAgent, Settings::testRunUserAgent());
    QCOMPARE(options.timeoutMs, Settings::testRunTimeoutMs);
    QCOMPARE(options.deadlineMs, Settings::testRunDeadlineMs);
    QCOMPARE(options.byteCap, qint64(PageTitle::headBytes));
    QVERIFY(!fetch.isRunning());
}

// Mail addresses and links that are no web page are never fetched; they are told of, with the
// reason, as a test run tells them. A link read as the window opens it is fetched as such.
void tst_Titles::fetchesOnlyWebPages()
{
    FakePageFetch fake;
    TitleFetch fetch(fake);
    Told told;
    record(fetch, told);
    QSignalSpy finished(&fetch, &TitleFetch::finished);
    fetch.start({"someone@example.com", "mailto:someone@example.com", "ftp://files.example/",
                 "javascript:alert(1)", "www.example.com/page"});
    QCOMPARE(fake.started.size(), std::size_t(1));
    QCOMPARE(fake.started[0]->address, QStringLiteral("http://www.example.com/page"));
    // Told from the event loop, never from inside start.
    QCOMPARE(told.times, 0);
    QTRY_COMPARE(told.times, 4);
    QVERIFY(finished.isEmpty());
    fake.answer(0, 200, "<title>Page</title>");
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(told.results[4], QStringLiteral("Page"));
    for (int i = 0; i < 4; ++i)
        QVERIFY2(told.results[i].startsWith(u'('), qPrintable(told.results[i]));
    QVERIFY2(told.results[0].contains(QLatin1String("mail")), qPrintable(told.results[0]));

    // Nothing to fetch at all: the end still comes, from the event loop.
    fetch.start({});
    QCOMPARE(finished.size(), 1);
    QTRY_COMPARE(finished.size(), 2);
}

// A page the test run would mark "-" (an error status, the error marker) gives no title, nor
// does a failed fetch; each says why.
void tst_Titles::titleOnlyFromLivePages()
{
    FakePageFetch fake;
    TitleFetch fetch(fake);
    Told told;
    record(fetch, told);
    fetch.start({"http://a.example/", "http://b.example/", "http://c.example/", "http://d.example/",
                 "http://e.example/"});
    QCOMPARE(fake.started.size(), std::size_t(5));
    fake.answer(0, 404, "<title>Not Found</title>");
    fake.answer(1, 200, "<TITLE>ERROR 500</TITLE>");
    fake.fail(2, PageFetch::Failure::HostNotFound);
    fake.answer(3, 200, "<p>no head</p>");
    fake.answer(4, 301, "<title>Moved</title>");
    QCOMPARE(told.results[0], QStringLiteral("(HTTP 404)"));
    QVERIFY2(told.results[1].contains(QLatin1String("error page")), qPrintable(told.results[1]));
    QCOMPARE(told.results[2], QStringLiteral("(host not found)"));
    QCOMPARE(told.results[3], QStringLiteral("(the page has no title)"));
    // A redirect's own page is a page like any other once the fetch ends there.
    QCOMPARE(told.results[4], QStringLiteral("Moved"));
}

void tst_Titles::stopEndsEveryFetch()
{
    FakePageFetch fake;
    TitleFetch fetch(fake);
    Told told;
    record(fetch, told);
    QSignalSpy finished(&fetch, &TitleFetch::finished);
    fetch.start({"http://a.example/", "http://b.example/", "mailto:x@example.com"});
    QCOMPARE(fake.inFlight(), 2);
    fetch.stop();
    QCOMPARE(fake.inFlight(), 0);
    QVERIFY(!fetch.isRunning());
    QTest::qWait(20);
    QCOMPARE(told.times, 0);
    QVERIFY(finished.isEmpty());
}

// Through the real fetch: the title of a Windows-1251 page, read as far as the title and no
// further however long the page goes on; a page that never names one read only to the head's
// bound.
void tst_Titles::realServer()
{
    LocalHttpServer server;
    QVERIFY(server.listen());
    LocalHttpServer::Response titled = LocalHttpServer::page(
        "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">"
        "<title>" +
        cp1251(QStringLiteral("Каталог &amp; ссылки")) + "</title></head><body>");
    titled.endless = true;
    server.route(QStringLiteral("/titled"), titled);
    LocalHttpServer::Response untitled = LocalHttpServer::page("<html><head>");
    untitled.endless = true;
    untitled.fillerPattern = "<meta name=x content=y>";
    server.route(QStringLiteral("/untitled"), untitled);

    CurlPageFetch curl;
    TitleFetch fetch(curl);
    Told told;
    record(fetch, told);
    QSignalSpy finished(&fetch, &TitleFetch::finished);
    fetch.start(
        {server.base() + QStringLiteral("/titled"), server.base() + QStringLiteral("/untitled")});
    QVERIFY(finished.wait(30'000));
    QCOMPARE(told.results[0], QStringLiteral("Каталог & ссылки"));
    QCOMPARE(told.results[1], QStringLiteral("(the page has no title)"));
    // Both ended long before a test run's byte cap, let alone the deadline: what the server
    // got out is the head and what the sockets' buffers took beyond it.
    for (const QString& path : {QStringLiteral("/titled"), QStringLiteral("/untitled")})
        QVERIFY2(server.bytesSent.value(path) < 4 * 1024 * 1024,
                 qPrintable(path + u' ' + QString::number(server.bytesSent.value(path))));
    QCOMPARE(server.requests.size(), 2);
    QCOMPARE(server.requests[0].userAgent, Settings::testRunUserAgent());
}

QTEST_GUILESS_MAIN(tst_Titles)
#include "tst_titles.moc"
