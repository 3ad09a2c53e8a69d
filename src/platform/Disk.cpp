#include "platform/Disk.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// Why a file of this kind cannot be read as a file; empty for a regular file.
QString kindError(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    return QStringLiteral("it is not a plain file");
}

} // namespace

QString openRegularFile(const QString& path, QFile& file)
{
    const QByteArray native = QFile::encodeName(path);
    // Looked at before it is opened, so that a device is never even opened: opening some has
    // effects of its own.
    struct stat info;
    if (::stat(native.constData(), &info) != 0)
        return lastError();
    if (QString error = kindError(info.st_mode); !error.isEmpty())
        return error;
    // Should a pipe or a device take the file's place after that look, opening it without
    // blocking returns at once, and the look at what was opened refuses it. A regular file
    // reads the same either way; a pseudo-file that would wait fails its read instead.
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return lastError();
    QString error = ::fstat(fd, &info) == 0 ? kindError(info.st_mode) : lastError();
    // QFile leaves the descriptor open when it fails to take it.
    if (error.isEmpty() && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        error = file.errorString();
    if (!error.isEmpty())
        ::close(fd);
    return error;
}

QString syncFile(int handle)
{
    if (handle < 0)
        return QStringLiteral("the file is not open");
    return ::fsync(handle) == 0 ? QString() : syncError();
}

QString syncFolder(const QString& path)
{
    const int folder =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return lastError();
    const int synced = ::fsync(folder);
    const QString error = synced == 0 ? QString() : syncError();
    ::close(folder);
    return error;
}

QString notAFile(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    return kindError(info.st_mode);
}

QString createNew(const QString& path, bool& exists)
{
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    exists = fd < 0 && errno == EEXIST;
    if (fd < 0)
        return lastError();
    ::close(fd);
    return QString();
}

#else

QString openRegularFile(const QString& path, QFile& file)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    if (info.exists() && !info.isFile())
        return QStringLiteral("it is not a plain file");
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
}

// Elsewhere the file system's own commit of a rename is relied upon.
QString syncFile(int)
{
    return QString();
}

QString syncFolder(const QString&)
{
    return QString();
}

QString notAFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    if (info.exists() && !info.isFile())
        return QStringLiteral("it is not a plain file");
    return QString();
}

QString createNew(const QString& path, bool& exists)
{
    QFile file(path);
    exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    if (exists)
        return QStringLiteral("it exists");
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        exists = file.exists();
        return file.errorString();
    }
    return QString();
}

#endif

} // namespace Disk
