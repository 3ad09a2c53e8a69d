// The history of the links across runs: what a run of the link test keeps of each link in the
// SQLite database and what it reads back from it, run after run, against a real server on
// 127.0.0.1; the history's folder by how the program is installed; and a history that cannot
// be kept (a read-only folder, a file in the folder's place, no database, a database another
// process holds locked), which is told once while the run goes on.
#include "Settings.h"
#include "catalogue/OutcomeText.h"
#include "check/CheckRun.h"
#include "platform/LinkHistory.h"
#include "platform/PageFetch.h"
#include "platform/ProgramDirectory.h"
#include "support/LocalHttpServer.h"
#include "support/Powers.h"
#include "support/RefusedPort.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

using Lines = QStringList;
using R = LocalHttpServer;

const QByteArray goodPage = "<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>Hello</BODY></HTML>";

struct Run
{
    std::map<int, CheckOutcome> outcomes;
    QStringList problems;
};

// One run of the link test over links, keeping its history in history.
Run runOver(const Lines& links, LinkHistory* history, qint64 skipRecentMs = 0)
{
    CurlPageFetch fetch;
    CheckRun run(fetch);
    LinkChecker::Limits limits;
    limits.timeoutMs = 2'000;
    run.setLimits(limits);
    run.setHistory(history);
    run.setSkipRecent(skipRecentMs);
    Run found;
    QObject::connect(&run, &CheckRun::checked, &run,
                     [&](int row, const CheckOutcome& outcome) { found.outcomes[row] = outcome; });
    QObject::connect(&run, &CheckRun::historyProblem, &run,
                     [&](const QString& text) { found.problems << text; });
    QEventLoop loop;
    QObject::connect(&run, &CheckRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
    run.start(int(links.size()), [&links](int row) { return links.value(row); });
    if (run.isRunning())
        loop.exec();
    return found;
}

// Holds the database at path locked for writing from another process, as long as it lives.
class LockingProcess
{
public:
    explicit LockingProcess(const QString& path)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {"--hold-lock", path});
        m_locked = m_process.waitForStarted() && m_process.waitForReadyRead(10'000) &&
                   m_process.readLine().trimmed() == "locked";
    }
    ~LockingProcess() { release(); }
    bool locked() const { return m_locked; }
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    bool m_locked = false;
};

// The other process: takes the write lock of the database and holds it until its standard
// input closes.
int holdLock(const char* path)
{
    SqliteLinkHistory history(QFile::decodeName(path));
    if (!history.open())
        return 1;
    sqlite3* db = nullptr;
    if (sqlite3_open(path, &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO settings VALUES('held', 'yes');", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        return 1;
    std::puts("locked");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

// Writes batches of records for links of its own ("name0", "name1", ...) as a run does, one
// transaction a batch, each waiting for the other program's writes as the window's history
// waits; the first error stops it.
Result<void> writeBatches(const QString& path, const QString& name, int batches)
{
    SqliteLinkHistory history(path, Settings::historyWaitMs);
    for (int batch = 0; batch < batches; ++batch) {
        std::vector<LinkHistory::Entry> entries;
        for (int i = 0; i < 200; ++i) {
            LinkHistory::Entry entry;
            entry.link = name + QString::number(batch * 200 + i);
            entry.record.lastChecked = entry.record.lastAlive = batch + 1;
            entries.push_back(entry);
        }
        if (Result<void> written = history.write(entries); !written)
            return written;
    }
    return {};
}

} // namespace

class tst_History : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void historyFolder_data();
    void historyFolder();
    void acrossRuns_data();
    void acrossRuns();
    void failingLinkMetTwiceInOneRun();
    void recentLinksTakenFromHistory();
    void faultsAreToldOnce_data();
    void faultsAreToldOnce();
    void settings();
    void writtenByTwoAtOnce();

private:
    LocalHttpServer m_server;
    RefusedPort m_refusedPort;
    QString m_refused;
};

void tst_History::initTestCase()
{
    QVERIFY(m_server.listen() != 0);
    m_server.route(QStringLiteral("/plain"), R::page(goodPage));
    m_server.route(QStringLiteral("/gone"), R::page(goodPage, 404));
    // A port nobody listens on.
    QVERIFY(m_refusedPort.held());
    m_refused = m_refusedPort.address();
}

// An installed program keeps its history in the user's state folder, a portable copy beside
// its catalogues.
void tst_History::historyFolder_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("installed") << true << "ROOT/state/zelmora05";
    QTest::newRow("portable") << false << "ROOT/bin";
}

void tst_History::historyFolder()
{
    QFETCH(bool, installed);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
    if (installed)
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("share/zelmora05/catalogues")));
    const QtProgramDirectory directory(root.filePath(QStringLiteral("bin")),
                                       root.filePath(QStringLiteral("data")),
                                       root.filePath(QStringLiteral("state")));
    QCOMPARE(directory.historyFolder(), expected.replace("ROOT", root.path()));
}

// One link through several runs, the server answering each run as the row says: what the
// last run says of it, and what the history keeps. "*" in a response is a permanent redirect
// to /plain.
void tst_History::acrossRuns_data()
{
    QTest::addColumn<Lines>("answers");
    QTest::addColumn<int>("failedRuns");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("movedToPlain");

    QTest::newRow("alive") << Lines{"200"} << 0 << "" << false;
    QTest::newRow("failed once") << Lines{"404"} << 1 << "failed once" << false;
    QTest::newRow("dead in two runs in a row")
        << Lines{"200", "404", "500"} << 2 << "dead since D, 2 runs" << false;
    QTest::newRow("dead in three, since the first")
        << Lines{"404", "404", "404"} << 3 << "dead since D, 3 runs" << false;
    QTest::newRow("alive again") << Lines{"404", "404", "200"} << 0 << "" << false;
    QTest::newRow("failing again after an answer")
        << Lines{"404", "200", "404"} << 1 << "failed once" << false;
    // 429 tells nothing of the page: the count stands.
    QTest::newRow("a busy site leaves it as it was")
        << Lines{"404", "429", "404"} << 2 << "dead since D, 2 runs" << false;
    QTest::newRow("moved") << Lines{"*"} << 0 << "" << true;
    QTest::newRow("moved, then dead: where it moved is kept")
        << Lines{"*", "404"} << 1 << "failed once" << true;
    QTest::newRow("moved, then answering at its place") << Lines{"*", "200"} << 0 << "" << false;
}

void tst_History::acrossRuns()
{
    QFETCH(Lines, answers);
    QFETCH(int, failedRuns);
    QFETCH(QString, note);
    QFETCH(bool, movedToPlain);

    QList<LocalHttpServer::Response> turns;
    for (const QString& answer : answers) {
        if (answer == u"*") {
            LocalHttpServer::Response moved = R::redirect(QStringLiteral("/plain"));
            moved.status = 301;
            turns << moved;
        } else {
            turns << R::page(goodPage, answer.toInt());
        }
    }
    const QString path =
        QStringLiteral("/turns/") + QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-');
    m_server.routeInTurn(path, turns);
    const QString link = m_server.base() + path;

    QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("state/history.sqlite"));
    qint64 firstFailure = 0;
    CheckOutcome last;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < answers.size(); ++i) {
        // A history of its own for each run, as each zlmr has.
        SqliteLinkHistory history(database);
        const Run run = runOver({link}, &history);
        QVERIFY2(run.problems.isEmpty(), qPrintable(run.problems.join(u'\n')));
        QCOMPARE(run.outcomes.size(), std::size_t(1));
        last = run.outcomes.at(0);
        if (last.failedRuns == 1)
            firstFailure = last.failingSince;
    }
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    QCOMPARE(last.failedRuns, failedRuns);
    QVERIFY(last.lastChecked >= before && last.lastChecked <= after);
    QCOMPARE(last.failingSince, failedRuns > 0 ? firstFailure : 0);
    QCOMPARE(OutcomeText::history(last),
             QString(note).replace(u'D', OutcomeText::date(firstFailure)));

    SqliteLinkHistory history(database);
    const Result<std::optional<LinkHistory::Record>> found = history.find(link);
    QVERIFY2(found, qPrintable(found.error_or(QString())));
    QVERIFY(*found);
    const LinkHistory::Record& kept = **found;
    QCOMPARE(kept.failedRuns, failedRuns);
    QCOMPARE(kept.lastChecked, last.lastChecked);
    QCOMPARE(kept.failingSince, last.failingSince);
    QCOMPARE(kept.movedTo, movedToPlain ? m_server.base() + "/plain" : QString());
    QCOMPARE(kept.lastAlive == kept.lastChecked, failedRuns == 0);
}

// A link in two catalogues of one run (or twice in one) failed in one run, and a run is
// counted once however often the link comes up in it.
void tst_History::failingLinkMetTwiceInOneRun()
{
    QTemporaryDir folder;
    SqliteLinkHistory history(folder.filePath(QStringLiteral("history.sqlite")));
    const Run first = runOver({m_refused, m_server.base() + "/plain", m_refused}, &history);
    QCOMPARE(first.outcomes.at(0).failedRuns, 1);
    QCOMPARE(first.outcomes.at(2).failedRuns, 1);
    const Run second = runOver({m_refused, m_refused}, &history);
    QCOMPARE(second.outcomes.at(0).failedRuns, 2);
    QCOMPARE(second.outcomes.at(1).failedRuns, 2);
    QCOMPARE(
        history.find(m_refused).value_or(std::nullopt).value_or(LinkHistory::Record()).failedRuns,
        2);
}

// With a span given, a link found alive within it is not fetched and says when it was
// checked; one that failed, or was checked before the span, is fetched. Where it moved comes
// from the history.
void tst_History::recentLinksTakenFromHistory()
{
    QTemporaryDir folder;
    SqliteLinkHistory history(folder.filePath(QStringLiteral("history.sqlite")));
    LocalHttpServer::Response moved = R::redirect(QStringLiteral("/plain"));
    moved.status = 308;
    m_server.route(QStringLiteral("/movedAway"), moved);
    const Lines links{m_server.base() + "/plain", m_server.base() + "/gone",
                      m_server.base() + "/movedAway"};
    runOver(links, &history);
    m_server.resetCounts();

    const Run skipping = runOver(links, &history, 60'000);
    QCOMPARE(m_server.requests.size(), 1);
    QCOMPARE(m_server.requests.value(0).path, QStringLiteral("/gone"));
    const CheckOutcome& alive = skipping.outcomes.at(0);
    QCOMPARE(alive.failure, CheckOutcome::Failure::Recent);
    QCOMPARE(OutcomeText::words(alive), QStringLiteral("alive, checked just now"));
    QCOMPARE(skipping.outcomes.at(1).failedRuns, 2);
    const CheckOutcome& away = skipping.outcomes.at(2);
    QCOMPARE(away.failure, CheckOutcome::Failure::Recent);
    QCOMPARE(OutcomeText::words(away),
             "alive, checked just now · moved to " + m_server.base() + "/plain");

    // Checked longer ago than the span: fetched again.
    m_server.resetCounts();
    QTest::qWait(20);
    runOver(links, &history, 10);
    QCOMPARE(m_server.requests.size(), 4);
}

// Whatever keeps the history from being read or written, the run reports every row as it
// would without one, and says so once; once the fault is gone, the next run keeps what it
// finds.
void tst_History::faultsAreToldOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("words");
    QTest::newRow("a read-only folder") << "read-only folder"
                                        << "(Permission denied)";
    QTest::newRow("a read-only database") << "read-only file"
                                          << "readonly database";
    QTest::newRow("a file where the folder should be") << "file for folder"
                                                       << "cannot be made";
    QTest::newRow("a file that is no database") << "no database"
                                                << "not a database";
    QTest::newRow("locked by another process") << "locked"
                                               << "database is locked";
}

void tst_History::faultsAreToldOnce()
{
    QFETCH(QString, fault);
    QFETCH(QString, words);

    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("state"));
    const QString database = folder + QStringLiteral("/history.sqlite");
    std::unique_ptr<WithoutPowers> asUser;
    std::unique_ptr<LockingProcess> lock;
    std::function<void()> undo = [] {};
    // Where the system lets a file be written whatever its mode says, there is no such fault.
    const auto refusesWriting = [](const QString& path) {
        QFile probe(path);
        const bool refused = !probe.open(QIODevice::ReadWrite);
        probe.close();
        return refused;
    };
    if (fault == u"read-only folder") {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        asUser = std::make_unique<WithoutPowers>(WithoutPowers::Permissions);
        if (!refusesWriting(folder + QStringLiteral("/probe"))) {
            asUser.reset();
            QFile::remove(folder + QStringLiteral("/probe"));
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("a folder's mode does not keep files out of it here");
        }
        undo = [&] {
            asUser.reset();
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
    } else if (fault == u"read-only file") {
        QVERIFY(SqliteLinkHistory(database).open());
        QVERIFY(QFile::setPermissions(database, QFile::ReadOwner));
        asUser = std::make_unique<WithoutPowers>(WithoutPowers::Permissions);
        if (!refusesWriting(database)) {
            asUser.reset();
            QSKIP("a file's mode does not keep it from being written here");
        }
        undo = [&] {
            asUser.reset();
            // SQLite gives the files it makes beside the database the database's own mode.
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::setPermissions(database + QLatin1String(suffix),
                                      QFile::ReadOwner | QFile::WriteOwner);
        };
    } else if (fault == u"file for folder") {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        undo = [&] { QFile::remove(folder); };
    } else if (fault == u"no database") {
        QVERIFY(QDir().mkpath(folder));
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(8192, 'x')) == 8192);
        file.close();
        undo = [&] { QFile::remove(database); };
    } else if (fault == u"locked") {
        QVERIFY(QDir().mkpath(folder));
        lock = std::make_unique<LockingProcess>(database);
        QVERIFY(lock->locked());
        undo = [&] { lock->release(); };
    }

    const Lines links{m_server.base() + "/plain", m_refused, m_server.base() + "/gone"};
    {
        SqliteLinkHistory history(database, 200);
        const Run run = runOver(links, &history);
        QCOMPARE(run.outcomes.size(), std::size_t(3));
        QCOMPARE(run.outcomes.at(0).mark(), std::optional<QChar>(u'+'));
        QCOMPARE(run.outcomes.at(1).failure, CheckOutcome::Failure::ConnectionRefused);
        QCOMPARE(run.outcomes.at(2).mark(), std::optional<QChar>(u'-'));
        QCOMPARE(run.problems.size(), 1);
        QVERIFY2(run.problems.first().contains(database) && run.problems.first().contains(words),
                 qPrintable(run.problems.first()));
    }

    undo();
    SqliteLinkHistory history(database, 200);
    const Run run = runOver(links, &history);
    QVERIFY2(run.problems.isEmpty(), qPrintable(run.problems.join(u'\n')));
    // What the faulty run found was not kept: this run is the link's first failure.
    const int refusedRuns =
        history.find(m_refused).value_or(std::nullopt).value_or(LinkHistory::Record()).failedRuns;
    QVERIFY2(refusedRuns == 1, qPrintable(QString::number(refusedRuns)));
}

// A setting kept with the history: nothing is made to read one.
void tst_History::settings()
{
    QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("state/history.sqlite"));
    {
        SqliteLinkHistory history(database);
        QCOMPARE(history.setting(QStringLiteral("archive")), std::nullopt);
        QVERIFY(!QFile::exists(database));
        QVERIFY(history.setSetting(QStringLiteral("archive"), QStringLiteral("on")));
    }
    SqliteLinkHistory again(database);
    QCOMPARE(again.setting(QStringLiteral("archive")), std::optional<QString>(u"on"_qs));
    QVERIFY(again.setSetting(QStringLiteral("archive"), QStringLiteral("off")));
    QCOMPARE(again.setting(QStringLiteral("archive")), std::optional<QString>(u"off"_qs));
}

// Two programs write the one history at the same time, as the window and a zlmr started
// meanwhile do, batch after batch: each waits for the other, neither fails, nothing is lost.
void tst_History::writtenByTwoAtOnce()
{
    QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("history.sqlite"));
    QVERIFY(SqliteLinkHistory(database).open());
    constexpr int batches = 150;
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(),
                {"--write-batches", database, QString::number(batches)});
    QVERIFY(other.waitForStarted());
    const Result<void> written = writeBatches(database, QStringLiteral("window"), batches);
    QVERIFY2(written, qPrintable(written.error_or(QString())));
    QVERIFY(other.waitForFinished(60'000));
    QCOMPARE(QString::fromLocal8Bit(other.readAllStandardError()), QString());
    QCOMPARE(other.exitCode(), 0);
    SqliteLinkHistory history(database);
    for (const QString& name : {QStringLiteral("window"), QStringLiteral("zlmr")}) {
        for (int i : {0, batches * 200 / 2, batches * 200 - 1})
            QVERIFY2(history.find(name + QString::number(i)).value_or(std::nullopt),
                     qPrintable(name));
    }
}

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--hold-lock") == 0)
        return holdLock(argv[2]);
    if (argc == 4 && qstrcmp(argv[1], "--write-batches") == 0) {
        const Result<void> written =
            writeBatches(QFile::decodeName(argv[2]), QStringLiteral("zlmr"), std::atoi(argv[3]));
        std::fputs(written.error_or(QString()).toLocal8Bit().constData(), stderr);
        return written ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    tst_History test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history.moc"
