#include "platform/Disk.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Disk {

#ifdef Q_OS_UNIX

namespace {

// A file system that offers no syncing (some network and FUSE mounts) is not an error of
// the save: it keeps its data as it keeps it.
QString syncError()
{
    if (errno == EINVAL || errno == ENOTSUP)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString syncFile(int handle)
{
    if (handle < 0)
        return QStringLiteral("the file is not open");
    return ::fsync(handle) == 0 ? QString() : syncError();
}

QString syncFolder(const QString& path)
{
    const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return lastError();
    const int synced = ::fsync(folder);
    const QString error = synced == 0 ? QString() : syncError();
    ::close(folder);
    return error;
}

#else

// Elsewhere the file system's own commit of a rename is relied upon.
QString syncFile(int)
{
    return QString();
}

QString syncFolder(const QString&)
{
    return QString();
}

#endif

} // namespace Disk
