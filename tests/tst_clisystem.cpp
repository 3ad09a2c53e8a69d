// zlmr as each system runs it, the real program in a pipe: its standard streams carry bytes as
// they are, a path in the system's own form is a path, Ctrl+C ends a check with what it found
// and status 130, and the history of the links is kept in the system's own folder for it.
#include "catalogue/CatalogueFormat.h"
#include "platform/LinkHistory.h"
#include "support/Interrupt.h"
#include "support/LocalHttpServer.h"
#include "support/ScratchHome.h"
#include "support/Wine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using Lines = QStringList;

namespace {

QByteArray catalogue(const QString& title, const Lines& linksAndDescriptions)
{
    Lines links;
    Lines descriptions;
    for (qsizetype i = 0; i + 1 < linksAndDescriptions.size(); i += 2) {
        links << linksAndDescriptions[i];
        descriptions << linksAndDescriptions[i + 1];
    }
    return CatalogueFormat::write(title, links, descriptions);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

struct Ran
{
    int status = -1;
    QByteArray out;
    QString err;
};

Ran runZlmr(const QString& folder, const Lines& arguments, const QByteArray& input = {})
{
    QProcess zlmr;
    zlmr.setWorkingDirectory(folder);
    zlmr.start(QStringLiteral(ZLMR_PROGRAM), arguments);
    Ran ran;
    if (!zlmr.waitForStarted())
        return ran;
    zlmr.write(input);
    zlmr.closeWriteChannel();
    if (!zlmr.waitForFinished(30000))
        return ran;
    ran.status = zlmr.exitStatus() == QProcess::NormalExit ? zlmr.exitCode() : -1;
    ran.out = zlmr.readAllStandardOutput();
    ran.err = QString::fromUtf8(zlmr.readAllStandardError());
    return ran;
}

} // namespace

class tst_CliSystem : public QObject
{
    Q_OBJECT

private slots:
    void standardStreamsCarryBytes_data();
    void standardStreamsCarryBytes();
    void pathsInTheSystemsOwnForm_data();
    void pathsInTheSystemsOwnForm();
    void checkInterrupted();
    void historyFolder_data();
    void historyFolder();
};

void tst_CliSystem::standardStreamsCarryBytes_data()
{
    QTest::addColumn<Lines>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("import - -o -: CR LF in, CR LF out")
        << Lines{"import", "-", "-o", "-", "--title", "T"}
        << QByteArray("http://one.example/\r\nhttp://two.example/\r\n")
        << catalogue("T", {"http://one.example/", "...", "http://two.example/", "..."});
    QTest::newRow("export - -o - as text: LF stays LF")
        << Lines{"export", "-", "-o", "-", "--format", "text"}
        << catalogue("T", {"http://a.example/", "A"})
        << QByteArray("T\n\n1. http://a.example/\n   A\n");
    QTest::newRow("export - -o -: a lone CR, a CR LF and a byte 0x1A")
        << Lines{"export", "-", "-o", "-", "--format", "text"}
        << QByteArray("T\rhttp://a.example/\r\n\x1A\r\n")
        << QByteArray("T\n\n1. http://a.example/\n   \x1A\n");
}

// On Windows the streams open in text mode, which turns each LF written into CR LF (a
// catalogue's CR LF into CR CR LF) and drops the CR of each CR LF read.
void tst_CliSystem::standardStreamsCarryBytes()
{
    QFETCH(Lines, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QTemporaryDir folder;
    const Ran ran = runZlmr(folder.path(), arguments, input);
    QVERIFY2(ran.status == 0, qPrintable(ran.err));
    QCOMPARE(ran.out, output);
}

void tst_CliSystem::pathsInTheSystemsOwnForm_data()
{
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("name");
    QTest::newRow("absolute") << true << "c.zlmr";
    QTest::newRow("relative to the current folder") << false << "c.zlmr";
    // A Windows program's arguments in bytes would be in its ANSI code page, which lacks most
    // letters: Cyrillic in the Western one, say.
    QTest::newRow("a Cyrillic name") << true << QStringLiteral("ссылки.zlmr");
}

// A catalogue named by a path as the system's shell writes it (on Windows with backslashes
// and a drive letter) is that file, not a name in the program folder.
void tst_CliSystem::pathsInTheSystemsOwnForm()
{
    QFETCH(bool, absolute);
    QFETCH(QString, name);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("sub/") + name),
                      catalogue("Sub", {"http://sub.example/", "S"})));
    const QString path = QDir::toNativeSeparators(
        absolute ? folder.filePath(QStringLiteral("sub/") + name) : QStringLiteral("sub/") + name);
    const Ran ran = runZlmr(folder.path(), {"export", path, "-o", "-", "--format", "text"});
    QVERIFY2(ran.status == 0, qPrintable(ran.err));
    QCOMPARE(ran.out, QByteArray("Sub\n\n1. http://sub.example/\n   S\n"));
}

// Ctrl+C in the middle of a check: the entries found and the summary so far are printed, and
// the status is 130, as for any program that Ctrl+C ends.
void tst_CliSystem::checkInterrupted()
{
    LocalHttpServer server;
    QVERIFY(server.listen() != 0);
    server.route(QStringLiteral("/plain"), LocalHttpServer::page("<title>Plain</title>"));
    LocalHttpServer::Response silent;
    silent.silent = true;
    server.route(QStringLiteral("/silent"), silent);
    QTemporaryDir folder;
    const QString base = server.base();
    QVERIFY(writeFile(
        folder.filePath(QStringLiteral("c.zlmr")),
        catalogue("I", {base + "/plain", "1", base + "/silent", "2", base + "/plain", "3"})));

    QProcess zlmr;
    prepareInterruptible(zlmr);
    zlmr.setWorkingDirectory(folder.path());
    zlmr.start(QStringLiteral(ZLMR_PROGRAM),
               {"check", folder.filePath(QStringLiteral("c.zlmr")), "--parallel", "1"});
    QVERIFY(zlmr.waitForStarted());
    // Once the silent page holds the run, Ctrl+C.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 2, 20000);
    if (!interrupt(zlmr)) {
        zlmr.kill();
        zlmr.waitForFinished();
        QSKIP("no Ctrl+C can be sent here (no console)");
    }
    QTRY_VERIFY_WITH_TIMEOUT(zlmr.state() == QProcess::NotRunning, 20000);
    QCOMPARE(zlmr.exitStatus(), QProcess::NormalExit);
    QCOMPARE(zlmr.exitCode(), 130);
    const QString out = QString::fromUtf8(zlmr.readAllStandardOutput());
    QVERIFY2(out.startsWith(QStringLiteral("1  +")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("2  not marked   %1/silent  stopped\n").arg(base)),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("stopped after 2 of 3\n")), qPrintable(out));
    // Standard error is for people, in the system's own line ends (CR LF on Windows).
    const QString err = QString::fromUtf8(zlmr.readAllStandardError()).remove(u'\r');
    QVERIFY2(err.endsWith(QStringLiteral("zlmr: interrupted\n")), qPrintable(err));
}

// A portable copy keeps the history of the links beside its catalogues, so that it travels with
// them; an installed one in the user's folder for what stays on the machine: on Windows
// %LOCALAPPDATA%\zelmora05, elsewhere $XDG_STATE_HOME/zelmora05.
void tst_CliSystem::historyFolder_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("portable: beside the catalogues") << false;
    QTest::newRow("installed: the user's folder for the machine") << true;
}

void tst_CliSystem::historyFolder()
{
    QFETCH(bool, installed);
    LocalHttpServer server;
    QVERIFY(server.listen() != 0);
    server.route(QStringLiteral("/plain"), LocalHttpServer::page("<title>Plain</title>"));
    ScratchHome home;
    QVERIFY(home.isValid());
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    if (installed)
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("share/zelmora05/catalogues"))));
    const QString zlmr = bin + u'/' + QFileInfo(QStringLiteral(ZLMR_PROGRAM)).fileName();
    QVERIFY(QFile::copy(QStringLiteral(ZLMR_PROGRAM), zlmr));

    QString folder = bin;
    if (installed) {
#ifdef Q_OS_WIN
        // Windows has no variable that moves it for a program the test starts.
        if (!underWine())
            QSKIP("it would be this user's own %LOCALAPPDATA%\\zelmora05");
        folder = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA")) +
                 QStringLiteral("/zelmora05");
#else
        folder = home.path() + QStringLiteral("/.local/state/zelmora05");
#endif
    }
    const QString database = folder + u'/' + SqliteLinkHistory::fileName();
    // Under Wine the prefix is the tests' own; what an earlier run left there goes.
    QFile::remove(database);
    const auto cleanup = qScopeGuard([&] {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(database + suffix);
    });

    const QString link = server.base() + QStringLiteral("/plain");
    QVERIFY(writeFile(root.filePath(QStringLiteral("c.zlmr")), catalogue("H", {link, "1"})));
    // Run with the event loop going: the server that answers its check is this test's.
    QProcess run;
    run.setWorkingDirectory(root.path());
    run.setProcessEnvironment(home.environment());
    run.start(zlmr, {QStringLiteral("check"), root.filePath(QStringLiteral("c.zlmr"))});
    QVERIFY(run.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(run.state() == QProcess::NotRunning, 60000);
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
             run.readAllStandardError().constData());
    SqliteLinkHistory history(database);
    QVERIFY(QFileInfo::exists(database));
    const Result<std::optional<LinkHistory::Record>> found = history.find(link);
    QVERIFY2(found, qPrintable(found ? QString() : found.error()));
    QVERIFY(found->has_value());
    QVERIFY((*found)->lastAlive > 0);
    // Kept there alone.
    const QString other = installed ? bin : home.path() + QStringLiteral("/.local/state/zelmora05");
    QVERIFY(!QFileInfo::exists(other + u'/' + SqliteLinkHistory::fileName()));
}

QTEST_GUILESS_MAIN(tst_CliSystem)
#include "tst_clisystem.moc"
