#pragma once

// The system calls of the disk layer, shared by its parts on Unix: errors in the system's words,
// calls that go on after an interruption, and syncs that reach the disk.

#include "Result.h"

#include <QByteArray>
#include <QString>

#ifdef Q_OS_UNIX

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace UnixFiles {

inline QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

inline QString lastError()
{
    return errorText(errno);
}

// What a sync that failed comes to. A file system that offers no syncing (some network and
// FUSE mounts) is not an error of the save: it keeps its data as it keeps it.
inline Result<void> syncFailed()
{
    if (errno == EINVAL || errno == ENOTSUP)
        return {};
    return Unexpected{lastError()};
}

inline int openRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd = -1;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The errors of making a file in a folder that a write into an old file, or another folder,
// may get round.
inline bool folderRefuses(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
           error == EDQUOT;
}

inline QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Syncs the data of the open file to the disk.
inline Result<void> syncFile(int fd)
{
    if (fd < 0)
        return Unexpected{QStringLiteral("the file is not open")};
    return ::fsync(fd) == 0 ? Result<void>() : syncFailed();
}

// The same for a folder, after a name in it was made, renamed or removed.
inline Result<void> syncFolder(const QByteArray& path)
{
    const int folder = openRetrying(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Unexpected{lastError()};
    const int synced = ::fsync(folder);
    Result<void> result = synced == 0 ? Result<void>() : syncFailed();
    ::close(folder);
    return result;
}

// Writes all of size bytes at the offset at of the file; false with errno set otherwise
// (ENOSPC for a write that stopped short without a word).
inline bool pwriteAll(int fd, const char* data, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size_t(size), at);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        data += done;
        size -= done;
        at += done;
    }
    return true;
}

} // namespace UnixFiles

#endif
