// The services whose rules differ from one system to another: which command-line arguments
// name a folder, where the per-user folder is, Ctrl+C. Each system's rules are tested wherever
// they are pure logic; what the system itself does, on the system the test runs on.
#include "platform/InterruptSignal.h"
#include "platform/PathSyntax.h"
#include "platform/ProgramDirectory.h"
#include "support/Interrupt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_Platform : public QObject
{
    Q_OBJECT

private slots:
    void pathRules_data();
    void pathRules();
    void nativePathsHaveAFolder();
    void perUserFolder();
    void perUserFolderNamedInCyrillic();
    void interruptIsRaisedOnce();
};

void tst_Platform::pathRules_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("unixRule");
    QTest::addColumn<bool>("windowsRule");

    QTest::newRow("a bare name") << "work.zlmr" << false << false;
    QTest::newRow("a Cyrillic name") << QStringLiteral("ссылки.zlmr") << false << false;
    QTest::newRow("a colon after two letters") << "ab:c.zlmr" << false << false;
    QTest::newRow("a relative path") << "dir/work.zlmr" << true << true;
    QTest::newRow("an absolute path") << "/home/me/work.zlmr" << true << true;
    QTest::newRow("backslashes") << "dir\\work.zlmr" << false << true;
    QTest::newRow("a drive and a folder") << "Z:\\dir\\cat.zlmr" << false << true;
    QTest::newRow("a drive with slashes") << "c:/dir/cat.zlmr" << true << true;
    QTest::newRow("a drive's current folder") << "Z:cat.zlmr" << false << true;
    QTest::newRow("a network share") << "\\\\server\\share\\cat.zlmr" << false << true;
    QTest::newRow("a digit is no drive") << "1:cat.zlmr" << false << false;
    QTest::newRow("a letter beyond ASCII is no drive")
        << QStringLiteral("Ж:cat.zlmr") << false << false;
}

// A name is one of the program folder's; a path goes as given. Only Windows writes paths with
// backslashes and drive letters: elsewhere they are characters of a name.
void tst_Platform::pathRules()
{
    QFETCH(QString, argument);
    QFETCH(bool, unixRule);
    QFETCH(bool, windowsRule);
    QCOMPARE(PathSyntax::hasUnixFolder(argument), unixRule);
    QCOMPARE(PathSyntax::hasWindowsFolder(argument), windowsRule);
}

// Whatever the system, a path it writes itself (an absolute one, in its own separators, as a
// shell or Explorer gives it) is a path, and a bare name is a name.
void tst_Platform::nativePathsHaveAFolder()
{
    const QString absolute = QDir::toNativeSeparators(QDir::current().filePath("cat.zlmr"));
    QVERIFY2(PathSyntax::hasFolder(absolute), qPrintable(absolute));
    QVERIFY(PathSyntax::hasFolder(QDir::toNativeSeparators(QStringLiteral("dir/cat.zlmr"))));
    QVERIFY(!PathSyntax::hasFolder(QStringLiteral("cat.zlmr")));
}

// The per-user folder is where the system keeps each user's data: on Windows the roaming
// application data, %APPDATA%, whichever of the programs asks; elsewhere $XDG_DATA_HOME.
void tst_Platform::perUserFolder()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    if (QSysInfo::productType() == QLatin1String("windows")) {
        QVERIFY(!appData.isEmpty());
        const QString expected = QDir::cleanPath(QDir::fromNativeSeparators(appData));
        for (const char* program : {"zelmora05", "zlmr"}) {
            QCoreApplication::setApplicationName(QString::fromLatin1(program));
            QCOMPARE(QtProgramDirectory::dataHome(), expected);
        }
        QVERIFY(QtProgramDirectory::portableFallsBack());
    } else {
        qputenv("XDG_DATA_HOME", "/srv/data");
        QCOMPARE(QtProgramDirectory::dataHome(), QStringLiteral("/srv/data"));
        qunsetenv("XDG_DATA_HOME");
        QVERIFY(!QtProgramDirectory::portableFallsBack());
    }
}

// An installed program makes its per-user folder and fills it wherever the user's folder is,
// as it is named: under a Cyrillic user name on Windows too, where the ANSI code page would name
// it by question marks.
void tst_Platform::perUserFolderNamedInCyrillic()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir top(root.path());
    QVERIFY(top.mkpath(QStringLiteral("bin")));
    QVERIFY(top.mkpath(QStringLiteral("share/zelmora05/catalogues")));
    const QByteArray catalogue = "\xd1\xe0\xe9\xf2\xfb\r\n";
    {
        QFile file(root.filePath(QStringLiteral("share/zelmora05/catalogues/link.zlmr")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(catalogue), catalogue.size());
    }
    const QString user = root.filePath(QStringLiteral("Пользователь Ёж"));
    QtProgramDirectory directory(root.filePath(QStringLiteral("bin")),
                                 user + QStringLiteral("/data"), user + QStringLiteral("/state"));
    QVERIFY(directory.isInstalled());
    const Result<void> prepared = directory.prepare();
    QVERIFY2(prepared, qPrintable(prepared ? QString() : prepared.error()));
    QCOMPARE(directory.path(), user + QStringLiteral("/data/zelmora05"));
    QFile copied(directory.path() + QStringLiteral("/link.zlmr"));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), catalogue);
    // Nothing went under another name.
    QCOMPARE(top.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({"bin", "share", QStringLiteral("Пользователь Ёж")}));
}

// Ctrl+C reaches the event loop once, as raised(), instead of ending the program; with the
// signal gone, the system's own handling is back.
void tst_Platform::interruptIsRaisedOnce()
{
    InterruptSignal interrupt;
    QSignalSpy raised(&interrupt, &InterruptSignal::raised);
    if (!interruptThisProcess())
        QSKIP("no Ctrl+C can be sent here (no console)");
    QTRY_COMPARE(raised.count(), 1);
    QTest::qWait(100);
    QCOMPARE(raised.count(), 1);
}

QTEST_GUILESS_MAIN(tst_Platform)
#include "tst_platform.moc"
