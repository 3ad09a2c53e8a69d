#include "platform/ProgramDirectory.h"

#include "platform/FileName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

// Relative to the executable's folder: bin/ and share/ are siblings in every install prefix.
const QString installedDefaults = QStringLiteral("../share/zelmora05/catalogues");
const QString perUserFolder = QStringLiteral("zelmora05");

QString folderProblem(const QString& folder, const QString& reason)
{
    return QStringLiteral("The folder for your catalogues, \"%1\", cannot be used:\n%2\n\n"
                          "Catalogues can neither be opened nor saved until it can.")
        .arg(QDir::toNativeSeparators(folder), reason);
}

} // namespace

QtProgramDirectory::QtProgramDirectory()
    : QtProgramDirectory(QCoreApplication::applicationDirPath(), dataHome(), stateHome(),
                         portableFallsBack())
{
}

QtProgramDirectory::QtProgramDirectory(const QString& executableFolder, const QString& dataHome,
                                       const QString& stateHome, bool fallBack)
    : m_state(QDir::cleanPath(stateHome + u'/' + perUserFolder))
{
    const QString defaults = QDir::cleanPath(executableFolder + u'/' + installedDefaults);
    if (QFileInfo(defaults).isDir()) {
        m_defaults = defaults;
        m_path = QDir::cleanPath(dataHome + u'/' + perUserFolder);
        return;
    }
    m_path = QDir::cleanPath(executableFolder);
    if (!fallBack)
        return;
    // Tried, as prepare() does, rather than judged from permissions.
    QTemporaryFile probe(m_path + QStringLiteral("/.write-test-XXXXXX"));
    if (probe.open())
        return;
    m_defaults = m_path;
    m_path = QDir::cleanPath(dataHome + u'/' + perUserFolder);
}

QString QtProgramDirectory::path() const
{
    return m_path;
}

#ifdef Q_OS_WIN

QString QtProgramDirectory::dataHome()
{
    // The roaming application data, with the organization's and application's names that Qt
    // puts after it taken off again: the folder is the program's, whichever of its programs
    // (the window or zlmr) asks.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString appended;
    if (const QString organization = QCoreApplication::organizationName(); !organization.isEmpty())
        appended += u'/' + organization;
    if (const QString application = QCoreApplication::applicationName(); !application.isEmpty())
        appended += u'/' + application;
    if (folder.endsWith(appended))
        folder.chop(appended.size());
    return QDir::cleanPath(folder);
}

QString QtProgramDirectory::stateHome()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

bool QtProgramDirectory::portableFallsBack()
{
    return true;
}

#else

namespace {

// The base directory rules ignore a relative path.
QString baseFolder(const char* variable, const QString& otherwise)
{
    const QString configured = qEnvironmentVariable(variable);
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + otherwise;
}

} // namespace

QString QtProgramDirectory::dataHome()
{
    return baseFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString QtProgramDirectory::stateHome()
{
    return baseFolder("XDG_STATE_HOME", QStringLiteral("/.local/state"));
}

// A portable folder the user cannot write says so when a catalogue is saved, as it always has.
bool QtProgramDirectory::portableFallsBack()
{
    return false;
}

#endif

Result<void> QtProgramDirectory::prepare()
{
    // A portable copy is used as it stands: a missing catalogue shows when it is opened.
    if (!isInstalled())
        return {};

    std::error_code error;
    std::filesystem::create_directories(FileName::systemPath(m_path), error);
    if (error)
        return Unexpected{folderProblem(m_path, QString::fromLocal8Bit(error.message()))};
    // Tried rather than judged from the permission bits, which do not show a read-only disk
    // or an access control list, and which root passes anyway.
    // Named as a save's own file, so that one a killed program left is taken away as those are.
    QTemporaryFile probe(m_path + QStringLiteral("/.zelmora05-save-probe-XXXXXX"));
    if (!probe.open())
        return Unexpected{folderProblem(m_path, probe.errorString())};
    probe.close();

    QStringList problems;
    const QDir defaults(m_defaults, QStringLiteral("*.zlmr"), QDir::Name, QDir::Files);
    const QStringList names = defaults.entryList();
    for (const QString& name : names) {
        const QString target = m_path + u'/' + name;
        // A catalogue the user has is theirs: it is never replaced. (exists() is false for a
        // dangling link, which copy() then fails on rather than follow.)
        if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
            continue;
        QFile source(defaults.filePath(name));
        if (!source.copy(target)) {
            // Another copy of the program may have put it there meanwhile.
            if (QFileInfo::exists(target))
                continue;
            problems.append(QStringLiteral("The default catalogue \"%1\" could not be copied "
                                           "into \"%2\":\n%3")
                                .arg(name, QDir::toNativeSeparators(m_path), source.errorString()));
            continue;
        }
        // The copy keeps the installed file's permissions; the user must be able to save it.
        QFile copy(target);
        copy.setPermissions(copy.permissions() | QFile::ReadOwner | QFile::WriteOwner |
                            QFile::ReadUser | QFile::WriteUser);
    }
    if (!problems.isEmpty())
        return Unexpected{problems.join(QStringLiteral("\n\n"))};
    return {};
}
