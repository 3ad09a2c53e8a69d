// Installing this build: cmake --install into a scratch prefix, the portable folder and
// archive, the metadata the desktop and the package tools read, and the installed program
// started by a user who may not write where it is installed or who has no display. (Building
// the Debian package, hardening-check, lintian and the reproducible build are checked by
// scripts/package --check.)
#include "support/ModalAnswerer.h"
#include "support/ProgramFolder.h"
#include "support/RefusedPort.h"
#include "support/ScratchHome.h"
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
#include <optional>
#include <utility>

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

// The environment of the programs the test starts: this process's, with a home of their own,
// so that what an installed program keeps there (the user's catalogues) stays in the test.
QProcessEnvironment scratchEnvironment()
{
    static const ScratchHome home;
    return home.environment();
}

// Runs a tool to its end; its output and errors together. A given environment replaces the
// scratch one; a given user (uid and gid) runs it instead of this process's.
// The process runs as user (its groups dropped) when one is given.
void runAs(QProcess& process, std::optional<std::pair<uid_t, gid_t>> user)
{
    if (!user)
        return;
    const uid_t uid = user->first;
    const gid_t gid = user->second;
    process.setChildProcessModifier([uid, gid] {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(126);
    });
}

Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& given = {},
        std::optional<std::pair<uid_t, gid_t>> user = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = given.isEmpty() ? scratchEnvironment() : given;
    environment.remove(QStringLiteral("DESTDIR"));
    process.setProcessEnvironment(environment);
    runAs(process, user);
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

// Installed programs are stripped, but by a distribution's build (ZELMORA_INSTALL_STRIP off),
// which keeps their symbols for a package of their own.
constexpr bool installStripped = ZELMORA_INSTALL_STRIP;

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

// The user nobody, where this test runs as root: who a program that must not be root runs as.
std::optional<std::pair<uid_t, gid_t>> nobodyWhereRoot()
{
    if (getuid() != 0)
        return std::nullopt;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return std::nullopt;
    return std::make_pair(nobody->pw_uid, nobody->pw_gid);
}

// Lets every user read and enter path (a scratch folder is private to its owner).
bool openToAll(const QString& path)
{
    return QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOther |
                                           QFile::ReadOther | QFile::ExeGroup | QFile::ReadGroup);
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
    void metainfo();
    void icons_data();
    void icons();
    void manualPages_data();
    void manualPages();
    void portableFolderSavesInPlace();
    void portableArchiveIsOneFolder();
    void debianVersionIsTheProgramVersion();
    void installedProgramStartsForAUserWhoCannotWriteThere();
    void withoutDisplay_data();
    void withoutDisplay();
    void runWithoutSudoNamesTheMissingPackages();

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
                            "share/man/man1/zlmr.1.gz",
                            "share/bash-completion/completions/zlmr",
                            "share/fish/vendor_completions.d/zlmr.fish",
                            "share/zsh/vendor-completions/_zlmr",
                            "share/metainfo/zelmora05.metainfo.xml"};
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
    QCOMPARE(isStripped(program.filePath()), installStripped);
    QCOMPARE(isStripped(m_prefix + "/bin/zlmr"), installStripped);
    for (const QString& name : sourceCatalogues())
        QCOMPARE(contents(m_prefix + "/share/zelmora05/catalogues/" + name),
                 contents(sourceDir + "/catalogues/" + name));
    // The licence, in the machine-readable form, with the MIT terms of LICENSE.
    const QByteArray copyright = contents(m_prefix + "/share/doc/zelmora05/copyright");
    QVERIFY(copyright.startsWith("Format: https://www.debian.org/doc/packaging-manuals/"));
    QVERIFY(copyright.contains("\nLicense: Expat\n"));
    QVERIFY(contents(sourceDir + "/LICENSE").startsWith("MIT License"));
    QVERIFY(
        copyright.simplified().contains("THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY"));
}

// zlmr is for the shell and for machines without a desktop: it loads no GUI library, starts
// with no display at all, and holds none of the window's code.
void tst_Install::commandLineProgramNeedsNoGui()
{
    const QString zlmr = m_prefix + "/bin/zlmr";
    const Run libraries = run("ldd", {zlmr});
    VERIFY_RAN(libraries);
    QVERIFY2(libraries.output.contains("libQt6Core"), libraries.output.constData());
    QVERIFY2(!libraries.output.contains("libQt6Gui"), libraries.output.constData());
    QVERIFY2(!libraries.output.contains("libQt6Widgets"), libraries.output.constData());

    QProcess program;
    QProcessEnvironment environment = scratchEnvironment();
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

    // Before the window ever ran, zlmr finds the user's catalogues where the window keeps them.
    const QString dataHome = m_scratch.filePath("zlmr-data");
    environment.insert("XDG_DATA_HOME", dataHome);
    program.setProcessEnvironment(environment);
    program.start(zlmr, {"list"});
    QVERIFY2(program.waitForFinished(), qPrintable(program.errorString()));
    const QByteArray listed = program.readAll();
    QVERIFY2(program.exitCode() == 0, listed.constData());
    QVERIFY2(listed.contains("link.zlmr") && listed.contains("mail.zlmr"), listed.constData());
    QVERIFY(QFileInfo::exists(dataHome + "/zelmora05/link.zlmr"));

    // check keeps the history of the links in the user's state folder, never beside the
    // catalogues of an installed program.
    const QString stateHome = m_scratch.filePath("zlmr-state");
    environment.insert("XDG_STATE_HOME", stateHome);
    program.setProcessEnvironment(environment);
    const RefusedPort closed;
    QVERIFY(closed.held());
    const QString refused = closed.address();
    QFile catalogue(dataHome + "/zelmora05/refused.zlmr");
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("Refused\r\n" + refused.toLatin1() + "\r\nNobody\r\n");
    catalogue.close();
    program.start(zlmr, {"check", "refused.zlmr"});
    QVERIFY2(program.waitForFinished(), qPrintable(program.errorString()));
    const QByteArray checked = program.readAll();
    QVERIFY2(program.exitCode() == 1 && checked.contains("connection refused · failed once"),
             checked.constData());
    QVERIFY(QFileInfo(stateHome + "/zelmora05/history.sqlite").isFile());
    QVERIFY(!QFileInfo::exists(dataHome + "/zelmora05/history.sqlite"));

    // None of the window's code is linked in: the build's own programs still have their
    // symbols, and the window's classes are in the one and not in the other.
    const Run windowSymbols = run("nm", {"-C", buildDir + "/bin/zelmora05"});
    const Run zlmrSymbols = run("nm", {"-C", buildDir + "/bin/zlmr"});
    VERIFY_RAN(windowSymbols);
    VERIFY_RAN(zlmrSymbols);
    for (const char* windowClass : {"frmZelmora::", "LinkListView::", "QWidget::"}) {
        QVERIFY2(windowSymbols.output.contains(windowClass), windowClass);
        QVERIFY2(!zlmrSymbols.output.contains(windowClass), windowClass);
    }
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
    // One main category, so that a menu lists the program once.
    const QStringList mainCategories = {
        "AudioVideo", "Audio",  "Video",   "Development", "Education", "Game",   "Graphics",
        "Network",    "Office", "Science", "Settings",    "System",    "Utility"};
    QStringList categories = entry.value("Categories").split(u';', Qt::SkipEmptyParts);
    categories.removeIf([&](const QString& c) { return !mainCategories.contains(c); });
    QCOMPARE(categories, QStringList{"Network"});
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
    // Not even a hint.
    const Run validated = run(validator, {path});
    VERIFY_RAN(validated);
    QVERIFY2(validated.output.trimmed().isEmpty(), validated.output.constData());
}

void tst_Install::metainfo()
{
    const QString path = m_prefix + "/share/metainfo/zelmora05.metainfo.xml";
    const QByteArray xml = contents(path);
    // It launches the installed desktop entry, is of this version, and speaks Russian too.
    QVERIFY(xml.contains("<launchable type=\"desktop-id\">zelmora05.desktop</launchable>"));
    QVERIFY(QFileInfo::exists(m_prefix + "/share/applications/zelmora05.desktop"));
    QVERIFY(xml.contains("<release version=\"" ZELMORA_VERSION "\""));
    QVERIFY(xml.contains("<summary xml:lang=\"ru\">"));
    QVERIFY(xml.contains("<p xml:lang=\"ru\">"));
    QVERIFY(xml.contains("<screenshot type=\"default\">"));
    QVERIFY(xml.contains("<project_license>MIT</project_license>"));

    const QString validator = QStandardPaths::findExecutable("appstreamcli");
    if (validator.isEmpty())
        QSKIP("appstreamcli (appstream) is not installed (scripts/test installs it)");
    const Run validated = run(validator, {"validate", "--pedantic", "--no-net", path});
    VERIFY_RAN(validated);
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

void tst_Install::manualPages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("mentions");
    QTest::newRow("zelmora05") << "zelmora05"
                               << QStringList{"XDG_DATA_HOME", "share/zelmora05/catalogues",
                                              "graphical session", "XDG_STATE_HOME"};
    // Its examples, the one with a Russian title as well, whatever the locale.
    QTest::newRow("zlmr") << "zlmr"
                          << QStringList{"zlmr import ~/bookmarks.html -o work.zlmr",
                                         "Cyrillic letters", "Work > Qt > Qt docs"};
}

void tst_Install::manualPages()
{
    QFETCH(QString, name);
    QFETCH(QStringList, mentions);
    const QString page = QStringLiteral("%1/share/man/man1/%2.1.gz").arg(m_prefix, name);
    const Run text = run("gzip", {"-dc", page});
    VERIFY_RAN(text);
    // Dated, as man shows at the foot of the page.
    const QRegularExpression heading(
        QStringLiteral("^\\.TH %1 1 \"\\d{4}-\\d{2}-\\d{2}\" ").arg(name.toUpper()),
        QRegularExpression::MultilineOption);
    QVERIFY2(heading.match(QString::fromUtf8(text.output)).hasMatch(),
             text.output.left(60).constData());

    const QString man = QStandardPaths::findExecutable("man");
    if (man.isEmpty())
        QSKIP("man is not installed: the page's formatting is not checked");
    // In the C locale, where a letter outside ASCII would be dropped with a warning.
    QProcessEnvironment environment = scratchEnvironment();
    environment.insert("LC_ALL", "C");
    environment.insert("MANWIDTH", "200");
    const Run formatted = run(man, {"--warnings", "-l", page}, environment);
    VERIFY_RAN(formatted);
    QVERIFY2(!formatted.output.contains("warning"), formatted.output.constData());
    // man hyphenates and emboldens; the plain words are what a reader sees.
    const QString plain =
        QString::fromLatin1(formatted.output).remove(QRegularExpression(".\\x08")).simplified();
    for (const QString& mention : mentions)
        QVERIFY2(plain.contains(mention), qPrintable(mention));
}

void tst_Install::portableFolderSavesInPlace()
{
    QCOMPARE(filesBelow(m_portable),
             QStringList({"LICENSE", "link.zlmr", "mail.zlmr", "zelmora05", "zlmr"}));
    QCOMPARE(isStripped(m_portable + "/zelmora05"), installStripped);

    const QString data = m_scratch.filePath("portable-data");
    auto directory = std::make_unique<QtProgramDirectory>(m_portable, data,
                                                          m_scratch.filePath("portable-state"));
    QVERIFY(!directory->isInstalled());
    auto window = ProgramStart::openMainWindow(servicesOn(std::move(directory)));
    window->show();
    QCOMPARE(window->catalogue().location(), m_portable + "/link.zlmr");
    QVERIFY(window->catalogue().links().entryCount() > 0);
    window->catalogue().links().append("http://portable.example.com/", "Portable");
    window->findChild<QAction*>("mnuSave")->trigger();
    QVERIFY(window->BoolForSAve());
    window->close();
    window.reset();

    QVERIFY(contents(m_portable + "/link.zlmr").contains("http://portable.example.com/"));
    QCOMPARE(filesBelow(m_portable),
             QStringList({"LICENSE", "link.zlmr", "mail.zlmr", "zelmora05", "zlmr"}));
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
    QCOMPARE(files, QStringList({"LICENSE", "link.zlmr", "mail.zlmr", "zelmora05", "zlmr"}));
}

void tst_Install::debianVersionIsTheProgramVersion()
{
    // The package is named after the version its change log speaks of last.
    const QByteArray changelog = contents(sourceDir + "/debian/changelog");
    QVERIFY2(changelog.startsWith("zelmora05 (" ZELMORA_VERSION ") "),
             changelog.left(40).constData());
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

    const auto nobody = nobodyWhereRoot();
    // Who the program runs as, and so who owns what it makes.
    const uid_t uid = nobody ? nobody->first : getuid();
    std::function<void()> restore = [] {};
    const auto restoreAtEnd = qScopeGuard([&] { restore(); });
    if (getuid() == 0) {
        if (!nobody)
            QSKIP("no user nobody here to run the program as");
        // The scratch folder is private to its owner; nobody must reach the program.
        QVERIFY(openToAll(m_scratch.path()));
        QVERIFY(openToAll(m_scratch.filePath("shared")));
        QCOMPARE(chown(QFile::encodeName(home).constData(), uid, nobody->second), 0);
    } else {
        QVERIFY(run("chmod", {"-R", "a-w", prefix}).exitCode == 0);
        restore = [prefix] { run("chmod", {"-R", "u+w", prefix}); };
    }

    QProcess program;
    // A home of the user's own and nothing beside it: the program finds its folder there by
    // the XDG rules' defaults.
    QProcessEnvironment environment = scratchEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"})
        environment.remove(name);
    environment.insert("HOME", home);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(home);
    runAs(program, nobody);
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

void tst_Install::withoutDisplay_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("reason");
    QTest::newRow("none set") << QString() << "no display is set";
    // A display number that no server here listens on, by file or abstract socket.
    const QByteArray sockets = contents("/proc/net/unix");
    int number = 700 + int(getpid() % 200);
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
           sockets.contains(QStringLiteral("/tmp/.X11-unix/X%1\n").arg(number).toLatin1()))
        ++number;
    // By its socket alone: a display without a host name is tried over TCP to localhost too,
    // a name looked up.
    QTest::newRow("one that does not answer")
        << QStringLiteral("unix:%1").arg(number)
        << QStringLiteral("unix:%1 cannot be reached").arg(number);
}

void tst_Install::withoutDisplay()
{
    QFETCH(QString, display);
    QFETCH(QString, reason);
    QProcessEnvironment environment = scratchEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    if (!display.isEmpty())
        environment.insert("DISPLAY", display);
    environment.insert("HOME", m_scratch.filePath("no-display-home"));
    const Run started = run(m_prefix + "/bin/zelmora05", {}, environment);
    // One line that says what is wrong, and a failure, not the plugin's abort.
    QCOMPARE(started.exitCode, 1);
    const QString said = QString::fromLocal8Bit(started.output);
    QVERIFY2(said.endsWith(u'\n') && said.count(u'\n') == 1, qPrintable(said));
    QVERIFY2(said.startsWith("zelmora05 needs a graphical session: ") && said.contains(reason),
             qPrintable(said));
}

void tst_Install::runWithoutSudoNamesTheMissingPackages()
{
    // scripts/run as a user who is not root and has no sudo, on a machine that lacks one
    // package: dpkg-query is the only stand-in, so that nothing is installed.
    const QString root = m_scratch.filePath("nosudo");
    const QString bin = root + "/bin";
    QVERIFY(QDir().mkpath(root + "/repo/scripts") && QDir().mkpath(bin));
    for (const char* script : {"run", "lib.sh"})
        QVERIFY(QFile::copy(sourceDir + "/scripts/" + script, root + "/repo/scripts/" + script));
    for (const char* tool : {"bash", "dirname", "id", "grep"}) {
        const QString found = QStandardPaths::findExecutable(tool);
        QVERIFY2(!found.isEmpty(), tool);
        QVERIFY(QFile::link(found, bin + "/" + tool));
    }
    QFile query(bin + "/dpkg-query");
    QVERIFY(query.open(QIODevice::WriteOnly));
    query.write("#!/bin/sh\n"
                "# Every package is installed but xdg-utils.\n"
                "for last; do :; done\n"
                "[ \"$last\" = xdg-utils ] && exit 1\n"
                "printf 'install ok installed'\n");
    query.close();
    QVERIFY(query.setPermissions(query.permissions() | QFile::ExeOwner | QFile::ExeOther));
    for (const QString& folder :
         {m_scratch.path(), root, bin, root + "/repo", root + "/repo/scripts"})
        QVERIFY(openToAll(folder));

    const auto user = nobodyWhereRoot();
    if (getuid() == 0 && !user)
        QSKIP("no user nobody here to run the script as");
    QProcessEnvironment environment;
    environment.insert("PATH", bin);
    environment.insert("HOME", root);
    const Run ran = run(root + "/repo/scripts/run", {}, environment, user);
    QCOMPARE(ran.exitCode, 1);
    QVERIFY2(ran.output.startsWith("Missing Debian packages: xdg-utils\n"), ran.output.constData());
    QVERIFY2(ran.output.contains("apt-get install --no-install-recommends xdg-utils'"),
             ran.output.constData());
    QVERIFY2(!ran.output.contains("sudo"), ran.output.constData());
    // It stopped there: nothing was configured or built.
    QVERIFY(!QFileInfo::exists(root + "/repo/build"));
}

ZELMORA_TEST_MAIN(tst_Install)
#include "tst_install.moc"
