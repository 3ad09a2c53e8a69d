// The page fetch on curl by itself, against the test server on 127.0.0.1: what curl refuses
// fails the fetch in curl's words, and the fetch's log. Every test runs once for each way the
// fetch can watch its sockets; tst_testrun runs the fetch's rules through the window.
#include "platform/CertificateStore.h"
#include "platform/EasyOptions.h"
#include "platform/PageFetch.h"
#include "support/LocalHttp2Server.h"
#include "support/LocalHttpServer.h"
#include "support/LocalProxy.h"
#include "support/RefusedPort.h"
#include "support/SocketWatchings.h"
#include "support/SystemStoreCopy.h"
#include "support/TrustedRoot.h"
#include "support/Wine.h"

#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <curl/curl.h>

#include <optional>

namespace {

// The lines of the fetch's log, caught while one lives, the category turned on for it.
class FetchLogLines
{
public:
    FetchLogLines()
    {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&FetchLogLines::take);
        QLoggingCategory::setFilterRules(QStringLiteral("zelmora.fetch.debug=true"));
    }
    ~FetchLogLines()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }

    const QStringList& lines() const { return m_lines; }
    // The lines that hold text.
    QStringList with(const QString& text) const { return m_lines.filter(text); }
    // The lines from the one numbered from on, each fetch's number as "#N", the times as
    // "… ms" and curl's own words as "…": what the log says, whatever the clock or the version
    // of curl; a line saying so when they are not all one fetch's, numbered after the last.
    QStringList since(qsizetype from, const QStringList& names, const QStringList& stand)
    {
        QStringList told;
        const QRegularExpression number(QStringLiteral("^#(\\d+) "));
        const QRegularExpression time(QStringLiteral("\\d+\\.\\d ms"));
        const QRegularExpression words(QStringLiteral("; curl: .*$"));
        QString fetch;
        for (qsizetype i = from; i < m_lines.size(); ++i) {
            QString line = m_lines.at(i);
            const QRegularExpressionMatch match = number.match(line);
            if (match.hasMatch()) {
                if (fetch.isEmpty())
                    fetch = match.captured(1);
                if (match.captured(1) != fetch || fetch.toULongLong() <= m_lastFetch)
                    return {QStringLiteral("not one fetch's, or not a new one: ") + line};
                line.replace(0, match.capturedLength(), QStringLiteral("#N "));
            }
            line.replace(time, QStringLiteral("… ms")).replace(words, QStringLiteral("; curl: …"));
            for (qsizetype n = 0; n < names.size(); ++n)
                line.replace(names.at(n), stand.at(n));
            told << line;
        }
        m_lastFetch = fetch.toULongLong();
        return told;
    }

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (s_lines && context.category && qstrcmp(context.category, "zelmora.fetch") == 0)
            s_lines->append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }

    QStringList m_lines;
    quint64 m_lastFetch = 0;
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

class tst_PageFetch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();

    void logTellsEachFetch();
    void logMasksCredentials();
    void extraAuthoritiesJoinTheSystemStore();
    void refusedOptionFailsTheFetch();
    void optionThisCurlLacks();
    void connectionsKeptForManyHosts();
    void systemStoreReadOncePerRun();
    void extraAuthoritiesUnreadable();

private:
    // Fetches address to its end; the result.
    PageFetch::Result fetch(PageFetch& fetch, const QString& address,
                            const QString& caFile = QString());
    std::unique_ptr<CurlPageFetch> makeFetch() const;

    LocalHttpServer m_server;
    QTemporaryDir m_files;
    // The test server's certificate, as a certificate authority to trust.
    QString m_caFile;
};

void tst_PageFetch::initTestCase_data()
{
    addSocketWatchingRows();
}

void tst_PageFetch::initTestCase()
{
    QVERIFY(m_server.listen() != 0);
    m_server.route(QStringLiteral("/plain"), LocalHttpServer::page("<TITLE>Welcome</TITLE>"));
    LocalHttpServer::Response moved = LocalHttpServer::redirect(QStringLiteral("/plain"));
    moved.status = 301;
    m_server.route(QStringLiteral("/moved"), moved);
    LocalHttpServer::Response silent;
    silent.silent = true;
    m_server.route(QStringLiteral("/silent"), silent);
    QVERIFY(m_files.isValid());
    m_caFile = m_files.filePath(QStringLiteral("test-ca.pem"));
    QFile ca(m_caFile);
    QVERIFY(ca.open(QIODevice::WriteOnly));
    const QByteArray pem = LocalHttpServer::testCertificate().toPem();
    QVERIFY(ca.write(pem) == pem.size());
}

std::unique_ptr<CurlPageFetch> tst_PageFetch::makeFetch() const
{
    QFETCH_GLOBAL(CurlPageFetch::SocketWatching, watching);
    CurlPageFetch::Setup setup;
    setup.watching = watching;
    return std::make_unique<CurlPageFetch>(setup);
}

PageFetch::Result tst_PageFetch::fetch(PageFetch& fetch, const QString& address,
                                       const QString& caFile)
{
    std::optional<PageFetch::Result> result;
    PageFetch::Options options;
    options.timeoutMs = 5'000;
    options.caFile = caFile;
    // Woken by the end itself: QTest's waits look only every few milliseconds.
    QEventLoop loop;
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    const auto transfer = fetch.start(
        address, options, [](QByteArrayView) { return true; },
        [&result, &loop](const PageFetch::Result& r) {
            result = r;
            loop.quit();
        });
    loop.exec();
    if (!result)
        qWarning("the fetch of %s never ended", qPrintable(address.left(100)));
    return result.value_or(PageFetch::Result());
}

void tst_PageFetch::logTellsEachFetch()
{
    // curl offers no HTTP/2 over TLS under Wine: the secure server there speaks HTTP/1.1.
    const bool http2 = !underWine();
    LocalHttp2Server secure2;
    LocalHttpServer secure1;
    QString secureBase;
    if (http2) {
        QVERIFY(secure2.listen() != 0);
        secure2.body = "<TITLE>Welcome</TITLE>";
        secureBase = secure2.base();
    } else {
        QVERIFY(secure1.listenTls() != 0);
        secure1.route(QStringLiteral("/"), LocalHttpServer::page("<TITLE>Welcome</TITLE>"));
        secureBase = secure1.base();
    }
    const RefusedPort closed;
    QVERIFY(closed.held());
    const QString refused = closed.address();
    const QStringList names{m_server.base(), secureBase, refused};
    const QStringList stand{QStringLiteral("http://server"), QStringLiteral("https://secure"),
                            QStringLiteral("http://nobody/")};
    const QString times =
        QStringLiteral("look-up … ms, connect … ms, TLS … ms, first byte … ms, total … ms");
    const auto pages = makeFetch();
    FetchLogLines log;

    qsizetype from = log.lines().size();
    QCOMPARE(fetch(*pages, m_server.base() + QStringLiteral("/plain")).status, 200);
    QCOMPARE(
        log.since(from, names, stand),
        QStringList({"#N request http://server/plain",
                     "#N answer 200, HTTP/1.1, new connection, " + times, "#N arrived: HTTP 200"}));

    from = log.lines().size();
    QCOMPARE(fetch(*pages, m_server.base() + QStringLiteral("/moved")).status, 200);
    QCOMPARE(log.since(from, names, stand),
             QStringList(
                 {"#N request http://server/moved",
                  "#N answer 301, HTTP/1.1, reused connection, " + times,
                  "#N redirect 301 to http://server/plain", "#N request http://server/plain",
                  "#N answer 200, HTTP/1.1, reused connection, " + times, "#N arrived: HTTP 200"}));

    from = log.lines().size();
    QCOMPARE(fetch(*pages, secureBase + QStringLiteral("/"), m_caFile).status, 200);
    // The first TLS connection reads the certificate store for the run, a line of its own.
    QStringList told = log.since(from, names, stand);
    const QRegularExpression storeRead(
        QStringLiteral("^certificate store read for the run: \\d+ authorities from .* and ") +
        QRegularExpression::escape(m_caFile) + QStringLiteral(", … ms$"));
    QCOMPARE(told.filter(storeRead).size(), CertificateStore::shared() ? 1 : 0);
    told.removeIf([&storeRead](const QString& line) { return storeRead.match(line).hasMatch(); });
    QCOMPARE(told, QStringList({"#N request https://secure/",
                                QStringLiteral("#N answer 200, %1, new connection, ")
                                        .arg(http2 ? "HTTP/2" : "HTTP/1.1") +
                                    times,
                                "#N arrived: HTTP 200"}));

    from = log.lines().size();
    QCOMPARE(fetch(*pages, refused).failure, PageFetch::Failure::Refused);
    QCOMPARE(log.since(from, names, stand),
             QStringList({"#N request http://nobody/",
                          "#N no answer, no connection, " + times + "; curl: …",
                          "#N failed: connection refused"}));

    from = log.lines().size();
    QCOMPARE(fetch(*pages, QStringLiteral("mailto:someone@example.com")).failure,
             PageFetch::Failure::NoWebAddress);
    QCOMPARE(log.since(from, names, stand),
             QStringList({"#N failed: no web address: ***@example.com"}));

    // A fetch ended by its caller says so.
    from = log.lines().size();
    {
        PageFetch::Options options;
        const auto transfer = pages->start(
            m_server.base() + QStringLiteral("/silent"), options,
            [](QByteArrayView) { return true; }, [](const PageFetch::Result&) {});
        QVERIFY(QTest::qWaitFor([this] { return m_server.outstanding > 0; }));
    }
    QCOMPARE(log.since(from, names, stand),
             QStringList({"#N request http://server/silent",
                          "#N no answer, reused connection, " + times, "#N stopped"}));
}

void tst_PageFetch::logMasksCredentials()
{
    LocalProxy proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost, quint16(QUrl(m_server.base()).port())) != 0);
    const QString proxyAddress =
        QStringLiteral("http://someone:secret@") + proxy.address().mid(int(strlen("http://")));
    const QByteArray saved = qgetenv("http_proxy");
    const auto restore = qScopeGuard([&saved] {
        if (saved.isEmpty())
            qunsetenv("http_proxy");
        else
            qputenv("http_proxy", saved);
    });
    qputenv("http_proxy", proxyAddress.toLatin1());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    const auto pages = makeFetch();
    FetchLogLines log;

    const PageFetch::Result result =
        fetch(*pages, QStringLiteral("http://reader:hidden@www.far.example/plain"));
    QCOMPARE(result.status, 200);
    // The proxy was told the credentials, and the log none of them.
    QCOMPARE(proxy.requests, QStringList{"GET http://www.far.example/plain HTTP/1.1"});
    const QString times =
        QStringLiteral("look-up … ms, connect … ms, TLS … ms, first byte … ms, total … ms");
    QCOMPARE(
        log.since(0, {proxy.address().mid(int(strlen("http://")))}, {"proxy:PORT"}),
        QStringList({"#N request http://***@www.far.example/plain through proxy "
                     "http://***@proxy:PORT",
                     "#N answer 200, HTTP/1.1, new connection, " + times, "#N arrived: HTTP 200"}));
    for (const QString& line : log.lines()) {
        QVERIFY2(!line.contains(u"secret") && !line.contains(u"hidden") &&
                     !line.contains(u"someone") && !line.contains(u"reader"),
                 qPrintable(line));
    }
}

// Authorities given for the fetches are trusted as well as the system's store, never in its
// place: a server that only the system's store vouches for is trusted with a file of another
// authority given, and one that neither vouches for is refused.
void tst_PageFetch::extraAuthoritiesJoinTheSystemStore()
{
    LocalHttpServer secure;
    QVERIFY(secure.listenTls() != 0);
    secure.route(QStringLiteral("/plain"), LocalHttpServer::page("<TITLE>Welcome</TITLE>"));
    const QString page = secure.base() + QStringLiteral("/plain");
    const QString other = m_files.filePath(QStringLiteral("other-ca.pem"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(LocalHttpServer::unrelatedAuthority()),
             qint64(LocalHttpServer::unrelatedAuthority().size()));
    file.close();

    // Each a run of its own, as each run of the program is given its authorities.
    const auto refusing = makeFetch();
    QCOMPARE(fetch(*refusing, page, other).failure, PageFetch::Failure::Tls);
    const auto trusting = makeFetch();
    QCOMPARE(fetch(*trusting, page, m_caFile).status, 200);

    TrustedRoot root(LocalHttpServer::testCertificate().toPem());
    if (!root.added())
        QSKIP(qPrintable(root.why()));
    const auto again = makeFetch();
    QCOMPARE(fetch(*again, page, other).status, 200);
}

void tst_PageFetch::refusedOptionFailsTheFetch()
{
    // curl takes no string of more than 8,000,000 bytes, an address neither.
    const QString huge = m_server.base() + u'/' + QString(8'000'001, u'a');
    const auto pages = makeFetch();
    FetchLogLines log;
    const PageFetch::Result result = fetch(*pages, huge);
    QCOMPARE(result.outcome, PageFetch::Outcome::Failed);
    QCOMPARE(result.failure, PageFetch::Failure::Network);
    const QString refusal = QStringLiteral("curl_easy_setopt(CURLOPT_URL): ") +
                            curl_easy_strerror(CURLE_BAD_FUNCTION_ARGUMENT);
    QCOMPARE(result.detail, refusal);
    QVERIFY2(log.lines().contains(refusal), qPrintable(log.lines().join(u'\n').left(1'000)));
    // The log names the address as far as that tells it apart.
    QCOMPARE(log.with(QStringLiteral("… (%1 characters)").arg(huge.size())).size(), 1);
    for (const QString& line : log.lines())
        QVERIFY(line.size() < 3'000);

    // The handle it leaves is cleared for the next fetch, which goes out as ever.
    const PageFetch::Result next = fetch(*pages, m_server.base() + QStringLiteral("/plain"));
    QCOMPARE(next.outcome, PageFetch::Outcome::Arrived);
    QCOMPARE(next.status, 200);
}

void tst_PageFetch::optionThisCurlLacks()
{
    CURL* easy = curl_easy_init();
    QVERIFY(easy);
    const auto cleanup = qScopeGuard([easy] { curl_easy_cleanup(easy); });
    const CURLoption unknown = CURLoption(CURLOPTTYPE_LONG + 9'999);
    const QString refusal = QStringLiteral("curl_easy_setopt(option %1): %2")
                                .arg(int(unknown))
                                .arg(curl_easy_strerror(CURLE_UNKNOWN_OPTION));
    FetchLogLines log;

    // One the fetch does without only goes to the log.
    EasyOptions preferred(easy);
    preferred.prefer(unknown, 1L);
    QVERIFY(preferred.error().isNull());
    QCOMPARE(log.lines(), QStringList{refusal});

    // One it needs is its error, the first of them.
    EasyOptions needed(easy);
    needed.set(CURLOPT_NOSIGNAL, 1L);
    needed.set(unknown, 1L);
    needed.set(CURLoption(CURLOPTTYPE_LONG + 9'998), 1L);
    QCOMPARE(needed.error().text(), refusal);
}

// A connection to each of many hosts is kept for the next fetch to it, more of them than curl
// keeps by itself (four for each fetch in flight).
void tst_PageFetch::connectionsKeptForManyHosts()
{
    constexpr int hosts = 20;
    LocalHttpServer servers;
    for (int host = 1; host <= hosts; ++host) {
        if (servers.listen(QHostAddress(quint32(0x7f000000 + host))) == 0)
            QSKIP("127.0.0.1 to 127.0.0.20 are not all local addresses here");
    }
    servers.route(QStringLiteral("/plain"), LocalHttpServer::page("<TITLE>Welcome</TITLE>"));
    const auto pages = makeFetch();
    for (int round = 0; round < 2; ++round) {
        for (int host = 0; host < hosts; ++host)
            QCOMPARE(fetch(*pages, servers.base(host) + QStringLiteral("/plain")).status, 200);
    }
    QCOMPARE(servers.requests.size(), 2 * hosts);
    QCOMPARE(servers.connections, hosts);
}

// A fetch that names no CA file trusts the system's store through the system's own paths, read
// once for all the connections of a run: a change to the store shows in the next run, not in a
// new connection of this one.
void tst_PageFetch::systemStoreReadOncePerRun()
{
    if (!CertificateStore::shared())
        QSKIP("curl reads the certificate store itself with this TLS library");
    SystemStoreCopy store({LocalHttpServer::testCertificate()});
    if (!store.ready())
        QSKIP(qPrintable(store.why()));
    QVERIFY(store.bundleCount() > 1);
    LocalHttpServer secure;
    QVERIFY(secure.listenTls() != 0);
    secure.route(QStringLiteral("/plain"), LocalHttpServer::page("<TITLE>Welcome</TITLE>"));
    const QString page = secure.base() + QStringLiteral("/plain");
    auto pages = makeFetch();
    FetchLogLines log;
    QCOMPARE(fetch(*pages, page).status, 200);

    // The authority leaves the store; the next connection of the run trusts it still.
    const Result<void> emptied = store.setAdded({});
    QVERIFY2(emptied, qPrintable(emptied.error_or(QString())));
    secure.closeIdleConnections();
    QTRY_COMPARE(secure.openConnections(), 0);
    // The closing reaches the client's side meanwhile.
    QTest::qWait(50);
    QCOMPARE(fetch(*pages, page).status, 200);
    QCOMPARE(secure.connections, 2);
    const QStringList reads = log.with(QStringLiteral("certificate store read for the run: "));
    QCOMPARE(reads.size(), 1);
    QVERIFY2(reads.first().contains(
                 QStringLiteral(" %1 authorities from ").arg(store.bundleCount() + 1)),
             qPrintable(reads.first()));

    // A new run reads it as it is now.
    pages = makeFetch();
    const PageFetch::Result untrusted = fetch(*pages, page);
    QCOMPARE(untrusted.failure, PageFetch::Failure::Tls);
    QCOMPARE(log.with(QStringLiteral("certificate store read for the run: ")).size(), 2);
}

// A file of extra authorities that cannot be read fails every TLS fetch that trusts it, saying
// which, as curl says it; the system's store alone serves the others.
void tst_PageFetch::extraAuthoritiesUnreadable()
{
    // Over HTTP/1.1, which curl speaks over TLS under Wine as well.
    LocalHttpServer secure;
    QVERIFY(secure.listenTls() != 0);
    secure.route(QStringLiteral("/"), LocalHttpServer::page("<TITLE>Welcome</TITLE>"));
    const auto pages = makeFetch();
    const QString missing = m_files.filePath(QStringLiteral("missing.pem"));
    const PageFetch::Result result = fetch(*pages, secure.base() + QStringLiteral("/"), missing);
    QCOMPARE(result.failure, PageFetch::Failure::Tls);
    QCOMPARE(result.detail, QStringLiteral("error setting certificate file: ") + missing);
    QCOMPARE(fetch(*pages, secure.base() + QStringLiteral("/"), m_caFile).status, 200);
    QCOMPARE(fetch(*pages, m_server.base() + QStringLiteral("/plain"), missing).status, 200);
}

QTEST_GUILESS_MAIN(tst_PageFetch)
#include "tst_pagefetch.moc"
