// Where the catalogues live: a portable copy beside its executable, an installed program in
// the per-user folder seeded from the installed defaults, and what the user is told when that
// folder cannot be had. Driven through the real program directory and the real main window.
#include "support/ModalAnswerer.h"
#include "support/ProgramFolder.h"
#include "support/ScratchDisk.h"
#include "support/TestMain.h"

#include "catalogue/OpenCatalogue.h"
#include "platform/ProgramDirectory.h"
#include "ui/main/ProgramStart.h"
#include "ui/main/frmZelmora.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QScopeGuard>

#include <functional>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QByteArray defaultSites()
{
    return catalogueBytes(
        {QStringLiteral("Сайты по умолчанию"), "http://default.example.com/", "Default"});
}

QByteArray defaultMails()
{
    return catalogueBytes({QStringLiteral("Почта"), "info@example.com", "Info"});
}

// Stands in for the file-open dialog: remembers the folder it was opened on and picks a file.
class RecordingFileOpenDialog final : public FileOpenDialog
{
public:
    QString getOpenFileName(QWidget*, const QString& directory, const QString&) override
    {
        directories.append(directory);
        return chosen;
    }
    QStringList directories;
    QString chosen;
};

// The real desktop services on the given program directory, but for what would leave the
// machine (the shell open, the connection state) and the file dialog, which is recorded.
Services servicesOn(std::unique_ptr<ProgramDirectory> directory,
                    RecordingFileOpenDialog** dialog = nullptr)
{
    Services services = Services::qt();
    services.programDirectory = std::move(directory);
    services.shellOpen = std::make_unique<RecordingShellOpen>();
    services.connectionState = std::make_unique<FixedConnectionState>();
    auto recorder = std::make_unique<RecordingFileOpenDialog>();
    if (dialog)
        *dialog = recorder.get();
    services.fileOpenDialog = std::move(recorder);
    return services;
}

void verifyPrepared(ProgramDirectory& directory)
{
    const Result<void> prepared = directory.prepare();
    QVERIFY2(prepared, qPrintable(prepared.error_or(QString())));
}

QStringList catalogueList(const frmZelmora& window)
{
    QStringList names;
    const auto* list = window.findChild<QListWidget*>(QStringLiteral("FileKatalog"));
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->text());
    return names;
}

} // namespace

class tst_ProgramDirectory : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void whereTheCataloguesLive_data();
    void whereTheCataloguesLive();
    void dataHome_data();
    void dataHome();
    void portableCopyInAFolderItCannotWrite_data();
    void portableCopyInAFolderItCannotWrite();
    void defaultsAreCopiedOnceAndNeverOverwritten();
    void installedWindowWorksInThePerUserFolder();
    void bareFolderSaysTheSitesCatalogueIsMissing();
    void folderThatCannotBeMade_data();
    void folderThatCannotBeMade();

private:
    // An installed layout in the scratch folder: PREFIX/bin and the default catalogues in
    // PREFIX/share/zelmora05/catalogues.
    QString install(const QString& prefix) const;
    QString dataHomePath() const { return root->filePath("home/.local/share"); }
    QString stateHomePath() const { return root->filePath("home/.local/state"); }

    std::unique_ptr<ProgramFolder> root = std::make_unique<ProgramFolder>();
    ModalAnswerer answers;
};

void tst_ProgramDirectory::cleanup()
{
    QCOMPARE(answers.pending(), 0);
    answers.messages.clear();
    root = std::make_unique<ProgramFolder>();
    qunsetenv("XDG_DATA_HOME");
    verifyNoWindowLeft();
}

QString tst_ProgramDirectory::install(const QString& prefix) const
{
    QString bin = root->filePath(prefix + "/bin");
    const QString defaults = root->filePath(prefix + "/share/zelmora05/catalogues");
    if (!QDir().mkpath(bin) || !QDir().mkpath(defaults))
        qFatal("cannot lay out %s", qPrintable(prefix));
    root->write(prefix + "/share/zelmora05/catalogues/link.zlmr", defaultSites());
    root->write(prefix + "/share/zelmora05/catalogues/mail.zlmr", defaultMails());
    return bin;
}

void tst_ProgramDirectory::whereTheCataloguesLive_data()
{
    // Folders and files laid out under the scratch folder, the executable's folder, and where
    // the catalogues are then expected ("DATA" is the data home, home/.local/share).
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("executableFolder");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("installed");

    QTest::newRow("installed under a prefix")
        << QStringList{"usr/bin", "usr/share/zelmora05/catalogues"}
        << QStringList{"usr/share/zelmora05/catalogues/link.zlmr"} << "usr/bin"
        << "DATA/zelmora05" << true;
    // cmake --install --prefix ~/.local: the defaults land inside the per-user folder, in a
    // subfolder of their own that the catalogue list does not show.
    QTest::newRow("installed into ~/.local")
        << QStringList{"home/.local/bin", "home/.local/share/zelmora05/catalogues"}
        << QStringList{"home/.local/share/zelmora05/catalogues/link.zlmr"} << "home/.local/bin"
        << "DATA/zelmora05" << true;
    QTest::newRow("installed, the defaults folder emptied")
        << QStringList{"opt/z/bin", "opt/z/share/zelmora05/catalogues"} << QStringList{}
        << "opt/z/bin"
        << "DATA/zelmora05" << true;
    QTest::newRow("portable folder")
        << QStringList{"Zelmora"} << QStringList{"Zelmora/link.zlmr", "Zelmora/mail.zlmr"}
        << "Zelmora"
        << "Zelmora" << false;
    QTest::newRow("portable folder named bin, a share folder beside it")
        << QStringList{"x/bin", "x/share/zelmora05"} << QStringList{"x/bin/link.zlmr"} << "x/bin"
        << "x/bin" << false;
    QTest::newRow("a file named catalogues is no defaults folder")
        << QStringList{"y/bin", "y/share/zelmora05"} << QStringList{"y/share/zelmora05/catalogues"}
        << "y/bin"
        << "y/bin" << false;
}

void tst_ProgramDirectory::whereTheCataloguesLive()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(QString, executableFolder);
    QFETCH(QString, expected);
    QFETCH(bool, installed);
    for (const QString& folder : folders)
        QVERIFY(QDir().mkpath(root->filePath(folder)));
    for (const QString& file : files)
        root->write(file, defaultSites());
    expected.replace("DATA", "home/.local/share");

    QtProgramDirectory directory(root->filePath(executableFolder), dataHomePath(), stateHomePath());
    QCOMPARE(directory.path(), root->filePath(expected));
    QCOMPARE(directory.isInstalled(), installed);
    verifyPrepared(directory);
    // Only an installed program makes the per-user folder; a portable copy is used as it is.
    QCOMPARE(QFileInfo(dataHomePath() + "/zelmora05").isDir(), installed);
    if (installed)
        QCOMPARE(QDir(directory.path()).entryList(QDir::Files),
                 QStringList(files.isEmpty() ? QStringList() : QStringList{"link.zlmr"}));
}

void tst_ProgramDirectory::dataHome_data()
{
    QTest::addColumn<QByteArray>("xdgDataHome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unset") << QByteArray() << "HOME/.local/share";
    QTest::newRow("absolute") << QByteArray("/srv/data/") << "/srv/data";
    // Relative paths are not valid there and are ignored.
    QTest::newRow("relative") << QByteArray("data") << "HOME/.local/share";
}

void tst_ProgramDirectory::dataHome()
{
    QFETCH(QByteArray, xdgDataHome);
    QFETCH(QString, expected);
    const QByteArray home = qgetenv("HOME");
    const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
    qputenv("HOME", QFile::encodeName(root->path()));
    if (xdgDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", xdgDataHome);
    QCOMPARE(QtProgramDirectory::dataHome(), expected.replace("HOME", root->path()));
}

void tst_ProgramDirectory::portableCopyInAFolderItCannotWrite_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("fallBack");
    QTest::newRow("a folder it writes: used where it is") << true << true;
    QTest::newRow("read-only, as on Linux: used where it is") << false << false;
    QTest::newRow("read-only, as on Windows: the per-user folder, seeded from it") << false << true;
}

// A portable copy unpacked where it may not write (under Program Files, say) keeps its
// catalogues in the per-user folder where the system falls back, with those beside it as its
// defaults; in a folder it writes, nothing changes.
void tst_ProgramDirectory::portableCopyInAFolderItCannotWrite()
{
    QFETCH(bool, writable);
    QFETCH(bool, fallBack);
    ScratchDisk disk("1m");
    QString folder = root->filePath("portable");
    std::function<void()> undo = [] {};
    const auto cleanUp = qScopeGuard([&] { undo(); });
    if (!writable && getuid() == 0) {
        // Root writes in any folder, but not on a read-only disk.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        folder = disk.path();
    }
    QVERIFY(QDir().mkpath(folder));
    const QByteArray mine = catalogueBytes({"Mine", "http://mine.example.com/", "Mine"});
    for (const auto& [name, bytes] :
         {std::pair{"link.zlmr", defaultSites()}, std::pair{"mail.zlmr", defaultMails()},
          std::pair{"mine.zlmr", mine}}) {
        QFile file(folder + u'/' + QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    if (!writable && getuid() == 0) {
        QVERIFY(disk.makeReadOnly());
    } else if (!writable) {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        undo = [folder] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
    }

    QtProgramDirectory directory(folder, dataHomePath(), stateHomePath(), fallBack);
    verifyPrepared(directory);
    if (writable || !fallBack) {
        QCOMPARE(directory.path(), folder);
        QVERIFY(!QFileInfo::exists(dataHomePath()));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"link.zlmr", "mail.zlmr", "mine.zlmr"}));
        return;
    }
    QCOMPARE(directory.path(), dataHomePath() + "/zelmora05");
    QCOMPARE(directory.defaultsFolder(), folder);
    QCOMPARE(root->read("home/.local/share/zelmora05/link.zlmr"), defaultSites());
    QCOMPARE(root->read("home/.local/share/zelmora05/mail.zlmr"), defaultMails());
    QCOMPARE(root->read("home/.local/share/zelmora05/mine.zlmr"), mine);
}

void tst_ProgramDirectory::defaultsAreCopiedOnceAndNeverOverwritten()
{
    const QString bin = install("usr");
    // Installed files are often read-only; the user's copies must not be.
    const QString installedSites = root->filePath("usr/share/zelmora05/catalogues/link.zlmr");
    QVERIFY(QFile::setPermissions(installedSites,
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString folder = dataHomePath() + "/zelmora05";

    QtProgramDirectory first(bin, dataHomePath(), stateHomePath());
    verifyPrepared(first);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"link.zlmr", "mail.zlmr"}));
    QCOMPARE(root->read("home/.local/share/zelmora05/link.zlmr"), defaultSites());
    QCOMPARE(root->read("home/.local/share/zelmora05/mail.zlmr"), defaultMails());
    QVERIFY(QFileInfo(folder + "/link.zlmr").permissions() & QFile::WriteOwner);

    // The user changes one catalogue and deletes the other; a new version brings new defaults.
    const QByteArray mine = catalogueBytes({"Mine", "http://mine.example.com/", "Mine"});
    root->write("home/.local/share/zelmora05/link.zlmr", mine);
    QVERIFY(QFile::remove(folder + "/mail.zlmr"));
    QVERIFY(QFile::setPermissions(installedSites, QFile::ReadOwner | QFile::WriteOwner));
    root->write("usr/share/zelmora05/catalogues/link.zlmr", defaultSites() + "x\r\ny\r\n");

    QtProgramDirectory second(bin, dataHomePath(), stateHomePath());
    verifyPrepared(second);
    QCOMPARE(root->read("home/.local/share/zelmora05/link.zlmr"), mine);
    QCOMPARE(root->read("home/.local/share/zelmora05/mail.zlmr"), defaultMails());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList({"link.zlmr", "mail.zlmr"}));
}

void tst_ProgramDirectory::installedWindowWorksInThePerUserFolder()
{
    const QString bin = install("usr");
    const QString folder = dataHomePath() + "/zelmora05";
    RecordingFileOpenDialog* dialog = nullptr;
    auto window = ProgramStart::openMainWindow(servicesOn(
        std::make_unique<QtProgramDirectory>(bin, dataHomePath(), stateHomePath()), &dialog));
    window->show();

    QCOMPARE(window->windowTitle(), QStringLiteral("Zelmora 05  -  Сайты по умолчанию"));
    QCOMPARE(catalogueList(*window), QStringList({"link.zlmr", "mail.zlmr"}));
    QCOMPARE(window->catalogue().location(), folder + "/link.zlmr");

    dialog->chosen = folder + "/mail.zlmr";
    window->findChild<QAction*>("mnuLoad")->trigger();
    QCOMPARE(dialog->directories, QStringList{folder});
    QCOMPARE(window->FileNameLoad(), QStringLiteral("mail.zlmr"));
    window->catalogue().links().append("new@example.com", "New");
    window->findChild<QAction*>("mnuSave")->trigger();
    QVERIFY(window->BoolForSAve());
    window->close();
    window.reset();

    QVERIFY(root->read("home/.local/share/zelmora05/mail.zlmr").contains("new@example.com"));
    QCOMPARE(root->read("usr/share/zelmora05/catalogues/mail.zlmr"), defaultMails());

    // The next start finds the saved catalogue as it was left.
    window = ProgramStart::openMainWindow(
        servicesOn(std::make_unique<QtProgramDirectory>(bin, dataHomePath(), stateHomePath())));
    QVERIFY(root->read("home/.local/share/zelmora05/mail.zlmr").contains("new@example.com"));
    QCOMPARE(window->catalogue().links().entryCount(), 1);
}

void tst_ProgramDirectory::bareFolderSaysTheSitesCatalogueIsMissing()
{
    const QString bare = root->filePath("bare");
    QVERIFY(QDir().mkpath(bare));
    answers.expectMessage();
    auto window = ProgramStart::openMainWindow(
        servicesOn(std::make_unique<QtProgramDirectory>(bare, dataHomePath(), stateHomePath())));
    QCOMPARE(answers.messages.size(), 1);
    QVERIFY2(answers.messages[0].contains(bare + "/link.zlmr"), qPrintable(answers.messages[0]));
    QVERIFY(!QFileInfo::exists(dataHomePath()));
}

void tst_ProgramDirectory::folderThatCannotBeMade_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file where the data home should be") << "file home"
                                                          << "Not a directory";
    QTest::newRow("a file where the folder should be") << "file folder"
                                                       << "Not a directory";
    // For a user other than root, a folder without write permission instead.
    QTest::newRow("a read-only disk") << "read-only"
                                      << "Read-only file system";
    QTest::newRow("a read-only disk, the folder there") << "read-only, folder"
                                                        << "Read-only file system";
}

void tst_ProgramDirectory::folderThatCannotBeMade()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    const QString bin = install("usr");
    const QString data = dataHomePath();
    std::function<void()> undo = [] {};
    const auto cleanUp = qScopeGuard([&] { undo(); });
    if (obstacle == "file home") {
        QVERIFY(QDir().mkpath(QFileInfo(data).path()));
        root->write("home/.local/share", "in the way");
    } else if (obstacle == "file folder") {
        QVERIFY(QDir().mkpath(data));
        root->write("home/.local/share/zelmora05", "in the way");
    } else if (getuid() != 0) {
        // A folder the user may not write in.
        QVERIFY(QDir().mkpath(data));
        if (obstacle.endsWith("folder"))
            QVERIFY(QDir().mkpath(data + "/zelmora05"));
        const QString locked = obstacle.endsWith("folder") ? data + "/zelmora05" : data;
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        undo = [locked] {
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        reason = QStringLiteral("Permission denied");
    } else {
        // Root writes in any folder, but not on a read-only disk: a read-only mount in a mount
        // namespace of the test's own.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            QSKIP("no mount namespace here: a read-only disk cannot be made");
        QVERIFY(QDir().mkpath(data));
        if (obstacle.endsWith("folder"))
            QVERIFY(QDir().mkpath(data + "/zelmora05"));
        const QByteArray where = QFile::encodeName(data);
        if (mount(where.constData(), where.constData(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, where.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
                0)
            QSKIP("no read-only bind mount here");
        undo = [where] { umount2(where.constData(), MNT_DETACH); };
    }

    // What the user is told: first why the folder is no good, then the window's own start-up
    // finds no sites catalogue in it.
    answers.expectMessage();
    answers.expectMessage();
    auto window = ProgramStart::openMainWindow(
        servicesOn(std::make_unique<QtProgramDirectory>(bin, data, stateHomePath())));
    QCOMPARE(answers.messages.size(), 2);
    const QString& told = answers.messages[0];
    QVERIFY2(told.contains(QStringLiteral("\"%1/zelmora05\"").arg(data)), qPrintable(told));
    QVERIFY2(told.contains(reason, Qt::CaseInsensitive), qPrintable(told));
    QVERIFY2(answers.messages[1].contains(data + "/zelmora05/link.zlmr"),
             qPrintable(answers.messages[1]));
    QCOMPARE(window->catalogue().links().entryCount(), 0);
}

ZELMORA_TEST_MAIN(tst_ProgramDirectory)
#include "tst_programdirectory.moc"
