#include "platform/Disk.h"

#include "platform/FileName.h"
#include "platform/SaveCopy.h"
#include "platform/UnixFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
#include <acl/libacl.h>
#include <attr/libattr.h>
#include <sys/acl.h>
#include <sys/xattr.h>
#endif

namespace Disk {

#ifdef Q_OS_UNIX

namespace {

using namespace UnixFiles;

// A file of this kind is a regular file; otherwise why it cannot be read as one.
Result<void> plainFile(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return Unexpected{QStringLiteral("it is a folder, not a file")};
    if (S_ISFIFO(mode))
        return Unexpected{QStringLiteral("it is a named pipe, not a file")};
    if (S_ISSOCK(mode))
        return Unexpected{QStringLiteral("it is a socket, not a file")};
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Unexpected{QStringLiteral("it is a device, not a file")};
    return Unexpected{QStringLiteral("it is not a plain file")};
}

// Where path leads once its symlinks are followed, and what stands there (exists false when
// nothing does: a new file is made under that name).
struct Resolved
{
    QByteArray path;
    bool exists = false;
    bool throughLink = false;
    struct stat info = {};
};

Result<Resolved> resolve(const QByteArray& start)
{
    Resolved resolved;
    QByteArray path = start;
    // As many as the system itself follows before it gives up.
    for (int hops = 0; hops <= 40; ++hops) {
        if (::lstat(path.constData(), &resolved.info) != 0) {
            if (errno != ENOENT)
                return Unexpected{lastError()};
            resolved.path = path;
            return resolved;
        }
        if (!S_ISLNK(resolved.info.st_mode)) {
            resolved.path = path;
            resolved.exists = true;
            return resolved;
        }
        char buffer[PATH_MAX];
        const ssize_t size = ::readlink(path.constData(), buffer, sizeof buffer);
        if (size < 0)
            return Unexpected{lastError()};
        if (size == ssize_t(sizeof buffer))
            return Unexpected{errorText(ENAMETOOLONG)};
        QByteArray next(buffer, size);
        if (!next.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            if (slash >= 0)
                next.prepend(path.left(slash + 1));
        }
        path = next;
        resolved.throughLink = true;
    }
    return Unexpected{errorText(ELOOP)};
}

} // namespace

Result<void> openRegularFile(const QString& path, QFile& file)
{
    const QByteArray native = FileName::toNative(path);
    // Looked at before it is opened, so that a device is never even opened: opening some has
    // effects of its own.
    struct stat info;
    if (::stat(native.constData(), &info) != 0)
        return Unexpected{lastError()};
    if (Result<void> kind = plainFile(info.st_mode); !kind)
        return kind;
    // Should a pipe or a device take the file's place after that look, opening it without
    // blocking returns at once, and the look at what was opened refuses it. A regular file
    // reads the same either way; a pseudo-file that would wait fails its read instead.
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Unexpected{lastError()};
    Result<void> opened =
        ::fstat(fd, &info) == 0 ? plainFile(info.st_mode) : Unexpected{lastError()};
    // QFile leaves the descriptor open when it fails to take it.
    if (opened && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        opened = Unexpected{file.errorString()};
    if (!opened)
        ::close(fd);
    return opened;
}

namespace {

QDateTime modifiedAt(const struct stat& info)
{
    // To the millisecond, as Qt tells the time of an open file.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 +
                                          info.st_mtim.tv_nsec / 1000000);
}

} // namespace

Status status(const QString& path)
{
    Status result;
    const QByteArray native = FileName::toNative(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return result;
    result.present = true;
    if (S_ISLNK(info.st_mode) && ::stat(native.constData(), &info) != 0)
        return result;
    result.file = S_ISREG(info.st_mode);
    result.folder = S_ISDIR(info.st_mode);
    result.size = info.st_size;
    result.modified = modifiedAt(info);
    return result;
}

Result<QStringList, ListError> files(const QString& folder)
{
    const QByteArray native = FileName::toNative(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return Unexpected{ListError{lastError(), {}}};
    QStringList names;
    QString error;
    const int dirFd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                error = lastError();
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            regular = ::fstatat(dirFd, name, &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (regular)
            names.append(FileName::fromNative(name));
    }
    ::closedir(dir);
    if (!error.isEmpty())
        return Unexpected{ListError{error, names}};
    return names;
}

Result<void> remove(const QString& path)
{
    if (::unlink(FileName::toNative(path).constData()) != 0)
        return Unexpected{lastError()};
    return {};
}

bool sameFile(const QString& first, const QString& second)
{
    struct stat a;
    struct stat b;
    return ::stat(FileName::toNative(first).constData(), &a) == 0 &&
           ::stat(FileName::toNative(second).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

Result<void> fileOrNothing(const QString& path)
{
    struct stat info;
    if (::stat(FileName::toNative(path).constData(), &info) != 0)
        return {};
    return plainFile(info.st_mode);
}

Result<void, CreateError> createNew(const QString& path)
{
    int fd = -1;
    do {
        fd = ::open(FileName::toNative(path).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        return Unexpected{CreateError{errorText(error), error == EEXIST}};
    }
    ::close(fd);
    return {};
}

namespace {

#ifdef Q_OS_LINUX

// The extended attributes of the file at path (not followed, it is no symlink) that a copy of
// it takes, by the system's rules of what copying keeps (/etc/xattr.conf; the access control
// list comes over as permissions, not here), each with its value; false when they cannot all
// be read.
bool attributesOf(const QByteArray& path, QList<std::pair<QByteArray, QByteArray>>& attributes)
{
    ssize_t size = ::llistxattr(path.constData(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    QByteArray names(size, Qt::Uninitialized);
    if ((size = ::llistxattr(path.constData(), names.data(), size_t(names.size()))) < 0)
        return false;
    names.truncate(size);
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty() || !attr_copy_check_permissions(name.constData(), nullptr))
            continue;
        ssize_t length = ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
        QByteArray value(std::max<ssize_t>(length, 0), Qt::Uninitialized);
        if (length < 0 || (length = ::lgetxattr(path.constData(), name.constData(), value.data(),
                                                size_t(value.size()))) < 0)
            return false;
        value.truncate(length);
        attributes.append({name, value});
    }
    return true;
}

// Gives the file open as fd the access control list and the extended attributes of the file
// at old, and checks that it holds them all, as they were; false otherwise. Only then is the
// new file what the old one was: with a list, the group bits of the mode are its mask, and
// copied as plain group bits they would let the whole group write.
bool keepAttributes(const QByteArray& old, int fd)
{
    acl_t list = ::acl_get_file(old.constData(), ACL_TYPE_ACCESS);
    if (!list && errno != ENOTSUP && errno != ENOSYS)
        return false;
    if (list) {
        // Set even when the old one says no more than the mode: the new file may have taken a
        // list of its own from the folder's default.
        acl_t now = nullptr;
        const bool kept = ::acl_set_fd(fd, list) == 0 && (now = ::acl_get_fd(fd)) != nullptr &&
                          ::acl_cmp(list, now) == 0;
        ::acl_free(list);
        if (now)
            ::acl_free(now);
        if (!kept)
            return false;
    }
    QList<std::pair<QByteArray, QByteArray>> attributes;
    if (!attributesOf(old, attributes))
        return false;
    for (const auto& [name, value] : attributes) {
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
        QByteArray back(value.size(), Qt::Uninitialized);
        const ssize_t length = ::fgetxattr(fd, name.constData(), back.data(), size_t(back.size()));
        if (length != value.size() || back != value)
            return false;
    }
    return true;
}

#else

bool keepAttributes(const QByteArray&, int)
{
    return true;
}

#endif

} // namespace

Replacement::Replacement(const QString& path, const Options& options)
{
    const Result<Resolved> resolving = resolve(FileName::toNative(path));
    if (!resolving) {
        m_started = Unexpected{resolving.error()};
        return;
    }
    const Resolved& resolved = *resolving;
    m_target = resolved.path;
    const struct stat& old = resolved.info;
    if (resolved.exists && S_ISDIR(old.st_mode)) {
        m_started = Unexpected{errorText(EISDIR)};
        return;
    }
    const bool special = resolved.exists && !S_ISREG(old.st_mode);
    // A device is never touched, nor anything a symlink leads to that is no plain file: the
    // name the symlink points at may be one the system lives by.
    if (special && (resolved.throughLink || S_ISCHR(old.st_mode) || S_ISBLK(old.st_mode) ||
                    !options.replaceSpecial)) {
        m_started = plainFile(old.st_mode);
        return;
    }

    const QByteArray folder = folderOf(m_target);
    // What saves of ours that were cut short left here goes first.
    SaveCopy::removeLeftovers(FileName::fromNative(folder));
    const bool renameFits = !options.inPlace && (!resolved.exists || special || old.st_nlink == 1);
    if (renameFits) {
        int made = -1;
        int madeError = 0;
        // A name the catalogue list does not show while it is written.
        for (int attempt = 0; attempt < 100 && made < 0; ++attempt) {
            m_temporary = folder + '/' + SaveCopy::temporaryPrefix +
                          QByteArray::number(QRandomGenerator::global()->generate(), 16);
            made = openRetrying(m_temporary.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            madeError = errno;
            if (made < 0 && madeError != EEXIST)
                break;
        }
        if (made < 0) {
            // Never a name this save did not make.
            m_temporary.clear();
            if (!(resolved.exists && !special && folderRefuses(madeError))) {
                m_started = Unexpected{errorText(madeError)};
                return;
            }
        }
        if (made >= 0) {
            m_fd = made;
            // Held while it is written: another program cleaning up leaves it alone.
            ::flock(m_fd, LOCK_EX);
            if (!resolved.exists || special)
                return;
            // The new file takes the old one's owner, group, mode, access control list and
            // extended attributes, or it is not used: nobody else's catalogue becomes ours,
            // nor one we may read anybody's, nor one whose group may now write it.
            struct stat now;
            const bool same = ::fchown(m_fd, old.st_uid, old.st_gid) == 0 &&
                              ::fchmod(m_fd, old.st_mode & 07777) == 0 &&
                              keepAttributes(m_target, m_fd) && ::fstat(m_fd, &now) == 0 &&
                              now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
                              (now.st_mode & 07777) == (old.st_mode & 07777);
            if (same)
                return;
            discard();
        }
    }

    // Into the old file itself. It is opened without waiting and looked at once more: only
    // the plain file seen above is written, whatever took its place meanwhile.
    m_inPlace = true;
    m_fd = openRetrying(m_target.constData(),
                        O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_started = Unexpected{lastError()};
        return;
    }
    struct stat opened;
    const bool known = ::fstat(m_fd, &opened) == 0;
    if (known &&
        (!S_ISREG(opened.st_mode) || opened.st_dev != old.st_dev || opened.st_ino != old.st_ino)) {
        m_started =
            Unexpected{QStringLiteral("another file took its place while it was being saved")};
    } else if (const int flags = known ? ::fcntl(m_fd, F_GETFL) : -1;
               flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Of fstat or of fcntl, whichever failed.
        m_started = Unexpected{lastError()};
    } else {
        // A crash from here on must not leave the file half new: its old content is kept
        // whole, on the disk, until the new content is.
        m_copy = std::make_unique<SaveCopy::Copy>();
        m_started = m_copy->make(m_target, m_fd, FileName::toNative(options.spareFolder));
    }
    if (!m_started)
        discard();
}

Replacement::~Replacement()
{
    discard();
}

void Replacement::discard()
{
    if (m_copy) {
        // Given up on before it finished: the old content goes back where any of it was
        // written over, and the copy stays where it could not.
        if (m_touched && !m_restored && m_fd >= 0)
            m_restored = m_copy->restoreInto(m_fd).has_value();
        // Nothing is left to tell of a copy that could not go: it holds what the file holds.
        if (!m_touched || m_restored)
            (void)m_copy->drop();
        m_copy.reset();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}

Result<void> Replacement::reserve(qint64 size)
{
    if (m_fd < 0)
        return m_started;
    if (!m_inPlace || size <= 0)
        return {};
#ifdef Q_OS_LINUX
    // Blocks only, the size stays: until the first write the old content is all there.
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
        // A file system that cannot reserve is written without.
        if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
            return {};
        return Unexpected{lastError()};
    }
#endif
    return {};
}

Result<void> Replacement::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return Unexpected{notOpen()};
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(m_fd, data, size_t(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A write that stops short without a word is the disk being full.
            QString text = errorText(done < 0 ? errno : ENOSPC);
            if (m_inPlace && m_written > 0) {
                if (const Result<void> back = putBack(); !back)
                    text += back.error();
            }
            return Unexpected{text};
        }
        data += done;
        left -= done;
        m_written += done;
        m_touched = true;
    }
    return {};
}

Result<void, Replacement::FinishError> Replacement::finish()
{
    if (m_fd < 0)
        return Unexpected{FinishError{notOpen()}};
    // Written in place, the file holds its old content again once a step fails.
    const auto failed = [&](const QString& error) {
        QString text = error;
        if (m_inPlace) {
            if (const Result<void> back = putBack(); !back)
                text += back.error();
        }
        return Unexpected{FinishError{text}};
    };
    m_touched = m_touched || m_inPlace;
    if (m_inPlace && ::ftruncate(m_fd, m_written) != 0)
        return failed(lastError());
    if (const Result<void> synced = syncFile(m_fd); !synced)
        return failed(synced.error());
    // Whatever the writes said, the file must hold every byte before it counts as saved.
    struct stat info;
    if (::fstat(m_fd, &info) != 0)
        return failed(lastError());
    if (info.st_size != m_written)
        return failed(
            QStringLiteral("the file holds %1 of %2 bytes").arg(info.st_size).arg(m_written));
    // Written in place, the new content is there from here on, whatever fails after.
    QString afterwards;
    if (m_inPlace) {
        // The new content is on the disk: its old one is no longer needed.
        if (const Result<void> dropped = m_copy ? m_copy->drop() : Result<void>(); !dropped)
            afterwards = QStringLiteral("the file was written, but the copy of its old content "
                                        "could not be removed: %1")
                             .arg(dropped.error());
        m_copy.reset();
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0 && errno != EINTR && afterwards.isEmpty())
        afterwards = lastError();
    if (m_inPlace) {
        if (!afterwards.isEmpty())
            return Unexpected{FinishError{afterwards, true}};
        return {};
    }
    if (!afterwards.isEmpty())
        return Unexpected{FinishError{afterwards}};
    if (::rename(m_temporary.constData(), m_target.constData()) != 0) {
        const int error = errno;
        discard();
        // A file that is itself a mount point, or a folder that lets files be made but not
        // replaced (a sticky one): the old file may still take the bytes.
        return Unexpected{FinishError{errorText(error), false,
                                      error == EBUSY || error == EPERM || error == EACCES}};
    }
    m_temporary.clear();
    if (const Result<void> synced = syncFolder(folderOf(m_target)); !synced)
        return Unexpected{FinishError{QStringLiteral("the file was written, but its folder could "
                                                     "not be synced to disk: %1")
                                          .arg(synced.error()),
                                      true}};
    return {};
}

#endif

// What follows is the same on every system.

Result<void> Replacement::putBack()
{
    if (!m_copy || !m_copy->made())
        return Unexpected{QStringLiteral(" (the file was being written in place and may now hold "
                                         "only part of its new content)")};
#ifdef Q_OS_WIN
    const Result<void> restored = m_copy->restoreInto(m_handle);
#else
    const Result<void> restored = m_copy->restoreInto(m_fd);
#endif
    if (restored) {
        m_restored = true;
        return {};
    }
    return Unexpected{
        QStringLiteral(" (the file was being written in place and now holds only part of its "
                       "new content; its old content could not be put back (%1), and is kept "
                       "in \"%2\" until the program next starts and puts it back)")
            .arg(restored.error(), FileName::shown(FileName::fromNative(m_copy->path())))};
}

QString Replacement::notOpen() const
{
    return m_started ? QStringLiteral("the file is not open") : m_started.error();
}

} // namespace Disk
