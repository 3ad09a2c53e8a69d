#include "support/ScratchHome.h"

#include <QDir>
#include <QFile>

namespace {

// Each XDG folder and where it lies in the home, as the XDG rules place them by default.
struct Folder
{
    const char* variable;
    const char* path;
};
constexpr Folder folders[] = {{"XDG_CONFIG_HOME", ".config"},
                              {"XDG_DATA_HOME", ".local/share"},
                              {"XDG_CACHE_HOME", ".cache"},
                              {"XDG_STATE_HOME", ".local/state"},
                              {"XDG_RUNTIME_DIR", "runtime"}};

} // namespace

ScratchHome::ScratchHome()
{
    m_valid = m_folder.isValid();
    for (const Folder& folder : folders)
        m_valid = m_valid && QDir().mkpath(m_folder.filePath(QLatin1String(folder.path)));
    // The runtime folder is the user's alone, as the XDG rules want it.
    m_valid =
        m_valid && QFile::setPermissions(m_folder.filePath(QStringLiteral("runtime")),
                                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment ScratchHome::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    setIn(environment);
    return environment;
}

void ScratchHome::setIn(QProcessEnvironment& environment) const
{
    environment.insert(QStringLiteral("HOME"), m_folder.path());
    for (const Folder& folder : folders)
        environment.insert(QLatin1String(folder.variable),
                           m_folder.filePath(QLatin1String(folder.path)));
}
