// The page fetch on curl by itself, against the test server on 127.0.0.1: what curl refuses
// fails the fetch in curl's words, and the fetch's log. Every test runs once for each way the
// fetch can watch its sockets; tst_testrun runs the fetch's rules through the window.
#include "platform/EasyOptions.h"
#include "platform/PageFetch.h"
#include "support/LocalHttpServer.h"
#include "support/SocketWatchings.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTest>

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

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (s_lines && context.category && qstrcmp(context.category, "zelmora.fetch") == 0)
            s_lines->append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }

    QStringList m_lines;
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

    void refusedOptionFailsTheFetch();
    void optionThisCurlLacks();

private:
    // Fetches address to its end; the result.
    PageFetch::Result fetch(PageFetch& fetch, const QString& address);
    std::unique_ptr<CurlPageFetch> makeFetch() const;

    LocalHttpServer m_server;
};

void tst_PageFetch::initTestCase_data()
{
    addSocketWatchingRows();
}

void tst_PageFetch::initTestCase()
{
    QVERIFY(m_server.listen() != 0);
    m_server.route(QStringLiteral("/plain"), LocalHttpServer::page("<TITLE>Welcome</TITLE>"));
}

std::unique_ptr<CurlPageFetch> tst_PageFetch::makeFetch() const
{
    QFETCH_GLOBAL(CurlPageFetch::SocketWatching, watching);
    CurlPageFetch::Setup setup;
    setup.watching = watching;
    return std::make_unique<CurlPageFetch>(setup);
}

PageFetch::Result tst_PageFetch::fetch(PageFetch& fetch, const QString& address)
{
    std::optional<PageFetch::Result> result;
    PageFetch::Options options;
    options.timeoutMs = 5'000;
    const auto transfer = fetch.start(
        address, options, [](QByteArrayView) { return true; },
        [&result](const PageFetch::Result& r) { result = r; });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10'000))
        qWarning("the fetch of %s never ended", qPrintable(address.left(100)));
    return result.value_or(PageFetch::Result());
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
    QCOMPARE(log.with(refusal).size(), 1);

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

QTEST_GUILESS_MAIN(tst_PageFetch)
#include "tst_pagefetch.moc"
