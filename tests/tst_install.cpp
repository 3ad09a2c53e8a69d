// Installing this build: cmake --install into a scratch prefix, the portable folder, the
// packages CPack makes, and the installed program started by a user who may not write where
// it is installed.
#include "support/ModalAnswerer.h"
#include "support/ProgramFolder.h"
#include "support/TestMain.h"

#include "catalogue/OpenCatalogue.h"
#include "platform/ProgramDirectory.h"
#include "ui/main/ProgramStart.h"
#include "ui/main/frmZelmora.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString buildDir = QStringLiteral(ZELMORA_BUILD_DIR);
const QString sourceDir = QStringLiteral(ZELMORA_SOURCE_DIR);
const QList<int> iconSizes = {16, 32, 48, 64, 128, 256};

struct Run
{
    int exitCode = -1;
    QByteArray output;
};

// Runs a tool to its end; its output and errors together.
Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(300'000) || process.exitStatus() != QProcess::NormalExit) {
        result.output =
            process.readAll() + "\n(did not finish: " + process.errorString().toLocal8Bit() + ")";
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = process.readAll();
    return result;
}

// The command runs once: QVERIFY2 evaluates its message whatever the outcome.
#define VERIFY_RAN(result)                                                                         \
    do {                                                                                           \
        const Run ran = (result);                                                                  \
        QVERIFY2(ran.exitCode == 0, ran.output.constData());                                       \
    } while (false)

// Every file below a folder, by its path relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program without debug information or a symbol table: the names of those sections are
// then nowhere in the file.
bool isStripped(const QString& path)
{
    const QByteArray bytes = contents(path);
    return !bytes.isEmpty() && !bytes.contains(".debug_info") && !bytes.contains(".symtab");
}

// The keys of a desktop entry's main group.
QMap<QString, QString> desktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    const QList<QByteArray> lines = contents(path).split('\n');
    bool inMainGroup = false;
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inMainGroup && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

QStringList sourceCatalogues()
{
    return QDir(sourceDir + "/catalogues").entryList({"*.zlmr"}, QDir::Files, QDir::Name);
}

Services servicesOn(std::unique_ptr<ProgramDirectory> directory)
{
    Services services = Services::qt();
    services.programDirectory = std::move(directory);
    services.shellOpen = std::make_unique<RecordingShellOpen>();
    services.connectionState = std::make_unique<FixedConnectionState>();
    return services;
}

} // namespace

class tst_Install : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void installedFiles();
    void commandLineProgramNeedsNoGui();
    void desktopEntryNamesTheProgram();
    void icons_data();
    void icons();
    void manualPage();
    void portableFolderSavesInPlace();
    void portableArchiveIsOneFolder();
    void debianPackage();
    void installedProgramStartsForAUserWhoCannotWriteThere();

private:
    QTemporaryDir m_scratch;
    QString m_prefix;
    QString m_portable;
    ModalAnswerer answers;
};

void tst_Install::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    m_prefix = m_scratch.filePath("prefix");
    m_portable = m_scratch.filePath("portable/zelmora05");
    VERIFY_RAN(run(ZELMORA_CMAKE, {"--install", buildDir, "--prefix", m_prefix}));
    VERIFY_RAN(run(ZELMORA_CMAKE,
                   {"--install", buildDir, "--prefix", m_portable, "--component", "portable"}));
}

void tst_Install::cleanup()
{
    QCOMPARE(answers.pending(), 0);
    verifyNoWindowLeft();
}

void tst_Install::installedFiles()
{
    QStringList expected = {"bin/zelmora05",
                            "bin/zlmr",
                            "share/applications/zelmora05.desktop",
                            "share/doc/zelmora05/copyright",
                            "share/man/man1/zelmora05.1.gz",
                            "share/man/man1/zlmr.1.gz"};
    for (const QString& name : sourceCatalogues())
        expected.append("share/zelmora05/catalogues/" + name);
    for (int size : iconSizes)
        expected.append(QStringLiteral("share/icons/hicolor/%1x%1/apps/zelmora05.png").arg(size));
    expected.sort();
    QCOMPARE(filesBelow(m_prefix), expected);
    // Only the defaults are installed, never a per-user folder of catalogues.
    QCOMPARE(sourceCatalogues(), QStringList({"link.zlmr", "mail.zlmr"}));

    const QFileInfo program(m_prefix + "/bin/zelmora05");
    QVERIFY(program.isExecutable());
    QVERIFY(isStripped(program.filePath()));
    QVERIFY(isStripped(m_prefix + "/bin/zlmr"));
    for (const QString& name : sourceCatalogues())
        QCOMPARE(contents(m_prefix + "/share/zelmora05/catalogues/" + name),
                 contents(sourceDir + "/catalogues/" + name));
}

// zlmr is for the shell and for machines without a desktop: it loads no GUI library, starts
// with no display at all, and is the smaller of the two programs.
void tst_Install::commandLineProgramNeedsNoGui()
{
    const QString zlmr = m_prefix + "/bin/zlmr";
    const Run libraries = run("ldd", {zlmr});
    VERIFY_RAN(libraries);
    QVERIFY2(libraries.output.contains("libQt6Core"), libraries.output.constData());
    QVERIFY2(!libraries.output.contains("libQt6Gui"), libraries.output.constData());
    QVERIFY2(!libraries.output.contains("libQt6Widgets"), libraries.output.constData());

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(zlmr, {"list", m_prefix + "/share/zelmora05/catalogues"});
    QVERIFY2(program.waitForFinished(), qPrintable(program.errorString()));
    const QByteArray output = program.readAll();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("link.zlmr") && output.contains("mail.zlmr"), output.constData());

#ifdef __SANITIZE_ADDRESS__
    QSKIP("the sanitizers' checks make the programs' sizes no measure of what they link");
#endif
    const qint64 window = QFileInfo(m_prefix + "/bin/zelmora05").size();
    QVERIFY2(QFileInfo(zlmr).size() < window,
             qPrintable(QStringLiteral("zlmr has %1 bytes, the window program %2")
                            .arg(QFileInfo(zlmr).size())
                            .arg(window)));
}

void tst_Install::desktopEntryNamesTheProgram()
{
    const QString path = m_prefix + "/share/applications/zelmora05.desktop";
    const QMap<QString, QString> entry = desktopEntry(path);
    QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
    QCOMPARE(entry.value("Name"), QStringLiteral("Zelmora 05"));
    QVERIFY(!entry.value("Name[ru]").isEmpty());
    QVERIFY(!entry.value("Comment").isEmpty());
    QVERIFY2(entry.value("Comment[ru]").contains(QRegularExpression("[а-я]")),
             qPrintable(entry.value("Comment[ru]")));
    const QStringList categories = entry.value("Categories").split(u';', Qt::SkipEmptyParts);
    QVERIFY(categories.contains("Network"));
    QVERIFY(categories.contains("Utility"));
    // It starts the installed program, the icon theme finds its icon by name, and the desktop
    // matches the window to it by the window class the program gives itself.
    QVERIFY(QFileInfo(m_prefix + "/bin/" + entry.value("Exec")).isExecutable());
    for (int size : iconSizes)
        QVERIFY(QFileInfo::exists(QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/%3.png")
                                      .arg(m_prefix)
                                      .arg(size)
                                      .arg(entry.value("Icon"))));
    QCOMPARE(entry.value("StartupWMClass"), ProgramStart::desktopName());
    QCOMPARE(QFileInfo(path).completeBaseName(), ProgramStart::desktopName());

    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (scripts/test installs it)");
    const Run validated = run(validator, {path});
    VERIFY_RAN(validated);
    QVERIFY2(!validated.output.contains("error") && !validated.output.contains("warning"),
             validated.output.constData());
}

void tst_Install::icons_data()
{
    QTest::addColumn<int>("size");
    for (int size : iconSizes)
        QTest::addRow("%d px", size) << size;
}

void tst_Install::icons()
{
    QFETCH(int, size);
    const QString path =
        QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/zelmora05.png").arg(m_prefix).arg(size);
    const QImage icon(path, "PNG");
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    const QImage picture = icon.convertToFormat(QImage::Format_ARGB32);
    if (size <= 32) {
        // The window's own icon at the sizes it has.
        const QImage window(
            QStringLiteral("%1/src/resources/Books%2.xpm").arg(sourceDir).arg(size));
        QCOMPARE(picture, window.convertToFormat(QImage::Format_ARGB32));
    } else {
        // Drawn for its size, not a blown-up smaller one.
        const int smaller = iconSizes.at(iconSizes.indexOf(size) - 1);
        const QImage small(QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/zelmora05.png")
                               .arg(m_prefix)
                               .arg(smaller));
        QVERIFY(picture != small.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                               .convertToFormat(QImage::Format_ARGB32));
    }
}

void tst_Install::manualPage()
{
    const QString page = m_prefix + "/share/man/man1/zelmora05.1.gz";
    const Run text = run("gzip", {"-dc", page});
    VERIFY_RAN(text);
    QVERIFY(text.output.startsWith(".TH ZELMORA05 1 "));
    QVERIFY(text.output.contains("XDG_DATA_HOME"));
    QVERIFY(text.output.contains("share/zelmora05/catalogues"));

    const QString man = QStandardPaths::findExecutable("man");
    if (man.isEmpty())
        QSKIP("man is not installed: the page's formatting is not checked");
    const Run formatted = run(man, {"--warnings", "-l", page});
    VERIFY_RAN(formatted);
    QVERIFY2(!formatted.output.contains("warning"), formatted.output.constData());
    QVERIFY(formatted.output.contains("zelmora05"));
}

void tst_Install::portableFolderSavesInPlace()
{
    QCOMPARE(filesBelow(m_portable), QStringList({"link.zlmr", "mail.zlmr", "zelmora05", "zlmr"}));
    QVERIFY(isStripped(m_portable + "/zelmora05"));

    const QString data = m_scratch.filePath("portable-data");
    auto directory = std::make_unique<QtProgramDirectory>(m_portable, data);
    QVERIFY(!directory->isInstalled());
    auto window = ProgramStart::openMainWindow(servicesOn(std::move(directory)));
    window->show();
    QCOMPARE(window->catalogue().location(), m_portable + "/link.zlmr");
    QVERIFY(window->catalogue().links().entryCount() > 0);
    window->catalogue().links().append("http://portable.example.com/", "Portable");
    window->catalogue().BoolForSAve = false;
    window->findChild<QAction*>("mnuSave")->trigger();
    QVERIFY(window->catalogue().BoolForSAve);
    window->close();
    window.reset();

    QVERIFY(contents(m_portable + "/link.zlmr").contains("http://portable.example.com/"));
    QCOMPARE(filesBelow(m_portable), QStringList({"link.zlmr", "mail.zlmr", "zelmora05", "zlmr"}));
    QVERIFY(!QFileInfo::exists(data));
}

void tst_Install::portableArchiveIsOneFolder()
{
    const QString out = m_scratch.filePath("tgz");
    VERIFY_RAN(
        run(ZELMORA_CPACK, {"--config", buildDir + "/CPackConfig.cmake", "-G", "TGZ", "-B", out}));
    const QStringList archives = QDir(out).entryList({"*.tar.gz"}, QDir::Files);
    QCOMPARE(archives.size(), 1);
    const Run listing = run("tar", {"-tzf", out + "/" + archives.first()});
    VERIFY_RAN(listing);
    QStringList files;
    QSet<QString> tops;
    for (const QByteArray& line : listing.output.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString entry = QString::fromUtf8(line);
        tops.insert(entry.section(u'/', 0, 0));
        if (!entry.endsWith(u'/'))
            files.append(entry.section(u'/', 1));
    }
    files.sort();
    QCOMPARE(tops.size(), 1);
    QCOMPARE(files, QStringList({"link.zlmr", "mail.zlmr", "zelmora05", "zlmr"}));
}

void tst_Install::debianPackage()
{
    if (QStandardPaths::findExecutable("dpkg-shlibdeps").isEmpty())
        QSKIP("dpkg-shlibdeps (dpkg-dev) is not installed: no Debian package can be made");
    const QString out = m_scratch.filePath("deb");
    VERIFY_RAN(
        run(ZELMORA_CPACK, {"--config", buildDir + "/CPackConfig.cmake", "-G", "DEB", "-B", out}));
    const QStringList packages = QDir(out).entryList({"*.deb"}, QDir::Files);
    QCOMPARE(packages.size(), 1);
    const QString deb = out + "/" + packages.first();

    const Run depends = run("dpkg-deb", {"--field", deb, "Depends"});
    VERIFY_RAN(depends);
    for (const char* needed : {"fonts-liberation2", "xdg-utils", "libqt6widgets6", "libc6"})
        QVERIFY2(depends.output.contains(needed), depends.output.constData());

    // The change log speaks of the version the package has.
    const Run version = run("dpkg-deb", {"--field", deb, "Version"});
    VERIFY_RAN(version);
    const QByteArray changelog = contents(sourceDir + "/packaging/changelog");
    QVERIFY2(changelog.startsWith("zelmora05 (" + version.output.trimmed() + ") "),
             changelog.left(40).constData());

    const Run listing = run("dpkg-deb", {"--contents", deb});
    VERIFY_RAN(listing);
    QStringList files;
    for (const QByteArray& line : listing.output.split('\n')) {
        const QString path = QString::fromUtf8(line).section(u' ', -1);
        if (line.startsWith('-'))
            files.append(path);
    }
    files.sort();
    // The installed layout under /usr, and the Debian package's change log.
    QStringList expected;
    for (const QString& file : filesBelow(m_prefix))
        expected.append("./usr/" + file);
    expected.append("./usr/share/doc/zelmora05/changelog.gz");
    expected.sort();
    QCOMPARE(files, expected);
}

void tst_Install::installedProgramStartsForAUserWhoCannotWriteThere()
{
    // Run as nobody where the test runs as root; otherwise as ourselves, with the installed
    // files made read-only. Either way the program may not write where it is installed.
    const QString prefix = m_scratch.filePath("shared/prefix");
    const QString home = m_scratch.filePath("shared/home");
    VERIFY_RAN(run(ZELMORA_CMAKE, {"--install", buildDir, "--prefix", prefix}));
    QVERIFY(QDir().mkpath(home));
    const QStringList installed = filesBelow(prefix);

    uid_t uid = getuid();
    gid_t gid = getgid();
    const bool asNobody = uid == 0;
    std::function<void()> restore = [] {};
    const auto restoreAtEnd = qScopeGuard([&] { restore(); });
    if (asNobody) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            QSKIP("no user nobody here to run the program as");
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        // The scratch folder is private to its owner; nobody must reach the program.
        QVERIFY(QFile::setPermissions(m_scratch.path(), QFile::permissions(m_scratch.path()) |
                                                            QFile::ExeOther | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(m_scratch.filePath("shared"),
                                      QFile::permissions(m_scratch.filePath("shared")) |
                                          QFile::ExeOther | QFile::ReadOther));
        QCOMPARE(chown(QFile::encodeName(home).constData(), uid, gid), 0);
    } else {
        QVERIFY(run("chmod", {"-R", "a-w", prefix}).exitCode == 0);
        restore = [prefix] { run("chmod", {"-R", "u+w", prefix}); };
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.remove("XDG_DATA_HOME");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(home);
    if (asNobody) {
        program.setChildProcessModifier([uid, gid] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
        });
    }
    program.start(prefix + "/bin/zelmora05", {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished();
    });

    // At its start the program makes the user's folder and copies the defaults into it.
    const QString folder = home + "/.local/share/zelmora05";
    QTRY_VERIFY_WITH_TIMEOUT(
        (QFileInfo::exists(folder + "/link.zlmr") && QFileInfo::exists(folder + "/mail.zlmr")) ||
            program.state() == QProcess::NotRunning,
        120'000);
    QVERIFY2(program.state() == QProcess::Running, program.readAll().constData());
    for (const QString& name : sourceCatalogues()) {
        const QFileInfo copy(folder + "/" + name);
        QCOMPARE(copy.ownerId(), uid);
        QVERIFY(copy.permissions() & QFile::WriteOwner);
        QCOMPARE(contents(copy.filePath()),
                 contents(prefix + "/share/zelmora05/catalogues/" + name));
    }
    QCOMPARE(filesBelow(prefix), installed);
}

ZELMORA_TEST_MAIN(tst_Install)
#include "tst_install.moc"
