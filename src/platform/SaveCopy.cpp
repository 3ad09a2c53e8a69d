#include "platform/SaveCopy.h"

#include "platform/FileName.h"
#include "platform/UnixFiles.h"
#include "platform/WindowsFiles.h"

#include <QRandomGenerator>

#include <cstring>
#include <optional>

namespace SaveCopy {

namespace {

// The first line of every copy; the size of the content and the file it is a copy of follow,
// one line each, and then the content itself.
constexpr char magic[] = "zelmora05 copy 1\n";
// The head is at most this long: a path, escaped, and two short lines.
constexpr qint64 headLimit = 16 * 1024;

// A name or path on a line of its own: every byte that could end or blur the line as %XX.
QByteArray escaped(const QByteArray& bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == '%' || byte >= 0x7F)
            out += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

QByteArray copyName(quint64 device, quint64 inode)
{
    return QByteArray(copyPrefix) + QByteArray::number(device, 16) + '-' +
           QByteArray::number(inode, 16);
}

// What a copy says of itself.
struct Head
{
    qint64 size = -1;
    qint64 offset = 0;
    QByteArray file;
};

// Nothing when the bytes a file starts with are no head of a copy of ours.
std::optional<Head> parseHead(const QByteArray& bytes)
{
    const QByteArray start(magic);
    if (!bytes.startsWith(start))
        return std::nullopt;
    const qsizetype sizeEnd = bytes.indexOf('\n', start.size());
    const qsizetype fileEnd = sizeEnd < 0 ? -1 : bytes.indexOf('\n', sizeEnd + 1);
    if (fileEnd < 0)
        return std::nullopt;
    const QByteArray sizeLine = bytes.mid(start.size(), sizeEnd - start.size());
    const QByteArray fileLine = bytes.mid(sizeEnd + 1, fileEnd - sizeEnd - 1);
    if (!sizeLine.startsWith("size ") || !fileLine.startsWith("file "))
        return std::nullopt;
    bool number = false;
    Head head;
    head.size = sizeLine.mid(5).toLongLong(&number);
    head.file = QByteArray::fromPercentEncoding(fileLine.mid(5));
    head.offset = fileEnd + 1;
    if (!number || head.size < 0 || head.file.isEmpty())
        return std::nullopt;
    return head;
}

// The device and inode (on Windows: the volume and the file's index) a copy's name gives.
bool identity(const QByteArray& name, quint64& device, quint64& inode)
{
    const QList<QByteArray> parts = name.mid(qsizetype(std::strlen(copyPrefix))).split('-');
    if (parts.size() != 2)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    device = parts[0].toULongLong(&deviceOk, 16);
    inode = parts[1].toULongLong(&inodeOk, 16);
    return deviceOk && inodeOk;
}

} // namespace

} // namespace SaveCopy

#ifdef Q_OS_UNIX

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>

namespace SaveCopy {

using namespace UnixFiles;

namespace {

constexpr qint64 pieceSize = 256 * 1024;
// How long a save's file lasts where no lock can tell whether a save still holds it.
constexpr std::time_t lockless = 3600;

QByteArray temporaryIn(const QByteArray& folder)
{
    return folder + '/' + temporaryPrefix +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

enum class Lock {
    // Taken here, for as long as fd is open.
    Taken,
    // A save that is running holds it.
    Held,
    // The file system keeps no locks, or fd cannot take one.
    Unknown,
};

Lock lock(int fd)
{
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::Held : Lock::Unknown;
}

// Renames from to to, only while nothing stands at to; false with errno set otherwise.
bool renameNew(const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A file system that cannot refuse by itself: looked at first.
    struct stat there;
    if (::lstat(to.constData(), &there) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// Makes the folder and those above it that are missing, for this user alone.
int makeFolder(const QByteArray& folder)
{
    if (::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return errno;
    const QByteArray parent = folderOf(folder);
    if (parent == folder)
        return ENOENT;
    if (const int error = makeFolder(parent))
        return error;
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

// Copies size bytes from source at sourceAt into target at targetAt.
bool copyBytes(int source, qint64 sourceAt, int target, qint64 targetAt, qint64 size)
{
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const qint64 want = std::min<qint64>(pieceSize, size - done);
        const ssize_t got = ::pread(source, buffer.data(), size_t(want), sourceAt + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        if (!pwriteAll(target, buffer.constData(), got, targetAt + done))
            return false;
        done += got;
    }
    return true;
}

} // namespace

bool Copy::made() const
{
    return m_fd >= 0;
}

Copy::~Copy()
{
    // Left as it is: a copy still there was not dropped, and must outlive the program.
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<void> Copy::make(const QByteArray& target, int targetFd, const QByteArray& spareFolder)
{
    const int source =
        openRetrying(target.constData(), O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) {
        if (errno == EACCES)
            return {};
        return Unexpected{lastError()};
    }
    struct stat read;
    struct stat written;
    Result<void> made;
    if (::fstat(source, &read) != 0 || ::fstat(targetFd, &written) != 0) {
        made = Unexpected{lastError()};
    } else if (read.st_dev != written.st_dev || read.st_ino != written.st_ino) {
        made = Unexpected{QStringLiteral("another file took its place while it was being saved")};
    } else {
        const qsizetype slash = target.lastIndexOf('/');
        Result<void, MakeError> copied =
            makeIn(folderOf(target), target.mid(slash + 1), source, read);
        if (!copied && folderRefuses(copied.error().code) && !spareFolder.isEmpty()) {
            // Named in full there, to be found from wherever the next program starts.
            QByteArray absolute = target;
            if (!absolute.startsWith('/')) {
                char here[PATH_MAX];
                absolute.prepend(QByteArray(::getcwd(here, sizeof here) ? here : "") + '/');
            }
            if (const int folder = makeFolder(spareFolder); folder != 0)
                copied = Unexpected{MakeError{errorText(folder), folder}};
            else
                copied = makeIn(spareFolder, absolute, source, read);
        }
        if (!copied)
            made = Unexpected{std::move(copied).error().text};
    }
    ::close(source);
    return made;
}

Result<void, Copy::MakeError> Copy::makeIn(const QByteArray& folder, const QByteArray& recorded,
                                           int source, const struct stat& file)
{
    removeLeftovers(FileName::fromNative(folder));
    const QByteArray temporary = temporaryIn(folder);
    const int fd = openRetrying(temporary.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        return Unexpected{MakeError{errorText(code), code}};
    }
    const auto fail = [&](int error, const QString& text) {
        ::close(fd);
        ::unlink(temporary.constData());
        return Unexpected{MakeError{text.isEmpty() ? errorText(error) : text, error}};
    };
    // Held until the copy goes: a program that starts meanwhile leaves it alone.
    ::flock(fd, LOCK_EX);
    const qint64 size = file.st_size;
    const QByteArray head = QByteArray(magic) + "size " + QByteArray::number(size) + "\nfile " +
                            escaped(recorded) + '\n';
    if (!pwriteAll(fd, head.constData(), head.size(), 0) ||
        !copyBytes(source, 0, fd, head.size(), size))
        return fail(errno, QString());
    // Whatever the reads said, the copy must hold the whole file before it stands for it.
    struct stat now;
    if (::fstat(source, &now) != 0)
        return fail(errno, QString());
    if (now.st_size != size)
        return fail(0, QStringLiteral("it changed while a copy of it was being made"));
    if (const Result<void> synced = syncFile(fd); !synced)
        return fail(errno, synced.error());
    // One copy of a file at a time: a copy that is there already belongs to another save of
    // it that has not finished, or to one cut short that could not be put back.
    const QByteArray path = folder + '/' + copyName(file.st_dev, file.st_ino);
    if (!renameNew(temporary, path)) {
        if (errno == EEXIST)
            return fail(EEXIST,
                        QStringLiteral("a copy of it that another save keeps is still there (%1): "
                                       "that save has not finished, or it was cut short and its "
                                       "copy could not be put back")
                            .arg(FileName::shown(FileName::fromNative(path))));
        return fail(errno, QString());
    }
    if (const Result<void> synced = syncFolder(folder); !synced) {
        ::unlink(path.constData());
        return fail(0, synced.error());
    }
    m_fd = fd;
    m_path = path;
    m_folder = folder;
    m_offset = head.size();
    m_size = size;
    return {};
}

Result<void> Copy::restoreInto(int targetFd) const
{
    if (m_fd < 0)
        return Unexpected{QStringLiteral("there is no copy to put back")};
    if (!copyBytes(m_fd, m_offset, targetFd, 0, m_size) || ::ftruncate(targetFd, m_size) != 0)
        return Unexpected{lastError()};
    return syncFile(targetFd);
}

Result<void> Copy::drop()
{
    if (m_fd < 0)
        return {};
    Result<void> dropped;
    if (::unlink(m_path.constData()) != 0) {
        QString error = lastError();
        // Emptied, it can put nothing back: recover() takes it for what is left of one.
        if (::ftruncate(m_fd, 0) != 0 || ::fsync(m_fd) != 0)
            error = QStringLiteral("%1, and it could not be emptied: %2").arg(error, lastError());
        dropped = Unexpected{error};
    } else {
        dropped = syncFolder(m_folder);
    }
    ::close(m_fd);
    m_fd = -1;
    return dropped;
}

namespace {

// Nothing when the file is no copy of ours, or not a whole one.
std::optional<Head> readHead(int fd)
{
    QByteArray bytes(headLimit, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    if (got <= 0)
        return std::nullopt;
    bytes.truncate(got);
    return parseHead(bytes);
}

// Puts the copy at path back into the file it names; whether there was one to put back, and
// what happened then.
std::optional<Recovered> putBack(const QByteArray& folder, const QByteArray& name, bool stateFolder)
{
    const QByteArray path = folder + '/' + name;
    const int fd = openRetrying(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    // Only a copy this user made, and no save is using now (where the system keeps no locks,
    // only a long time tells).
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return std::nullopt;
    }
    const Lock locked = lock(fd);
    if (locked == Lock::Held ||
        (locked == Lock::Unknown && std::time(nullptr) - info.st_mtim.tv_sec <= lockless)) {
        ::close(fd);
        return std::nullopt;
    }
    const std::optional<Head> read = readHead(fd);
    quint64 device = 0;
    quint64 inode = 0;
    // Emptied by a save that could not remove it, or never one of ours: nothing to put back.
    if (!read || !identity(name, device, inode)) {
        if (info.st_size == 0 || !read)
            ::unlink(path.constData());
        ::close(fd);
        return std::nullopt;
    }
    const Head& head = *read;

    Recovered recovered;
    const bool absolute = head.file.startsWith('/');
    const QByteArray target = absolute ? head.file : folder + '/' + head.file;
    recovered.file = FileName::fromNative(target);
    recovered.copy = FileName::fromNative(path);
    const auto keep = [&](const QString& error) {
        recovered.error = error;
        ::close(fd);
        return recovered;
    };
    // A copy in a folder of catalogues puts back only a file of that folder, whatever it says.
    if (absolute != stateFolder || head.file.contains('/') != absolute)
        return keep(QStringLiteral("the copy names a file it may not put back"));
    if (info.st_size != head.offset + head.size)
        return keep(QStringLiteral("the copy is not whole"));

    int out =
        openRetrying(target.constData(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (out < 0 && errno == ENOENT)
        out = openRetrying(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0666);
    else if (out >= 0) {
        struct stat now;
        if (::fstat(out, &now) != 0 || !S_ISREG(now.st_mode) || quint64(now.st_dev) != device ||
            quint64(now.st_ino) != inode) {
            ::close(out);
            return keep(QStringLiteral("another file has taken its place since"));
        }
    }
    if (out < 0)
        return keep(lastError());
    Result<void> written;
    const int flags = ::fcntl(out, F_GETFL);
    if (flags < 0 || ::fcntl(out, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !copyBytes(fd, head.offset, out, 0, head.size) || ::ftruncate(out, head.size) != 0)
        written = Unexpected{lastError()};
    else
        written = syncFile(out);
    if (::close(out) != 0 && written && errno != EINTR)
        written = Unexpected{lastError()};
    if (!written)
        return keep(written.error());
    ::unlink(path.constData());
    // The file is put back whatever the folder's sync says: there is nothing left to tell.
    (void)syncFolder(folder);
    ::close(fd);
    return recovered;
}

template <typename Each> void forEachNamed(const QByteArray& folder, const char* prefix, Each each)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> names;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    for (const QByteArray& name : names)
        each(name);
}

} // namespace

QList<Recovered> recover(const QString& folder, bool stateFolder)
{
    QList<Recovered> recovered;
    const QByteArray native = FileName::toNative(folder);
    forEachNamed(native, copyPrefix, [&](const QByteArray& name) {
        if (const std::optional<Recovered> one = putBack(native, name, stateFolder))
            recovered.append(*one);
    });
    return recovered;
}

void removeLeftovers(const QString& folder)
{
    const QByteArray native = FileName::toNative(folder);
    const std::time_t now = std::time(nullptr);
    forEachNamed(native, temporaryPrefix, [&](const QByteArray& name) {
        const QByteArray path = native + '/' + name;
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            return;
        const std::time_t age = now - info.st_mtim.tv_sec;
        if (age <= leftoverAgeSeconds)
            return;
        // A save's file has the mode of the catalogue it replaces, which may let it be opened
        // only one way, or none.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = openRetrying(path.constData(), O_RDONLY | flags);
        if (fd < 0)
            fd = openRetrying(path.constData(), O_WRONLY | flags);
        const Lock locked = fd < 0 ? Lock::Unknown : lock(fd);
        // Where the system keeps no locks, only a long time tells.
        if (locked == Lock::Taken || (locked == Lock::Unknown && age > lockless))
            ::unlink(path.constData());
        if (fd >= 0)
            ::close(fd);
    });
}

} // namespace SaveCopy

#elif defined(Q_OS_WIN)

#include <QDir>
#include <QFileInfo>

namespace SaveCopy {

using namespace WindowsFiles;

namespace {

QString temporaryIn(const QString& folder)
{
    return joined(folder, QString::fromLatin1(temporaryPrefix) +
                              QString::number(QRandomGenerator::global()->generate64(), 16));
}

// The names in folder that start with prefix.
QStringList named(const QString& folder, const char* prefix)
{
    QStringList names;
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(wide(joined(folder, QString::fromLatin1(prefix) + u'*')).c_str(),
                         FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        // Only plain files: a folder or a link of that name is nobody's save.
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            names.append(QString::fromWCharArray(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// A file's name within folder, or its whole path, on a line of the copy's head.
QByteArray recorded(const QString& path)
{
    return FileName::toNative(path);
}

} // namespace

bool Copy::made() const
{
    return m_fd != nullptr;
}

Copy::~Copy()
{
    // Left as it is: a copy still there was not dropped, and must outlive the program.
    if (m_fd)
        CloseHandle(m_fd);
}

Result<void> Copy::make(const QByteArray& target, FileHandle targetFd,
                        const QByteArray& spareFolder)
{
    // The old content is read through the handle the save writes with.
    BY_HANDLE_FILE_INFORMATION file;
    if (!information(targetFd, file))
        return Unexpected{lastError()};
    const QString path = FileName::fromNative(target);
    const qint64 size = fileSize(file);
    Result<void, MakeError> copied =
        makeIn(folderOf(path), path.mid(path.lastIndexOf(u'/') + 1), targetFd,
               file.dwVolumeSerialNumber, fileIndex(file), size);
    if (!copied && folderRefuses(copied.error().code) && !spareFolder.isEmpty()) {
        // Named in full there, to be found from wherever the next program starts.
        const QString spare = FileName::fromNative(spareFolder);
        if (!QDir().mkpath(spare))
            copied = Unexpected{MakeError{lastError(), GetLastError()}};
        else
            copied = makeIn(spare, QFileInfo(path).absoluteFilePath(), targetFd,
                            file.dwVolumeSerialNumber, fileIndex(file), size);
    }
    if (!copied)
        return Unexpected{std::move(copied).error().text};
    return {};
}

Result<void, Copy::MakeError> Copy::makeIn(const QString& folder, const QString& name, void* source,
                                           unsigned long volume, quint64 index, qint64 size)
{
    removeLeftovers(folder);
    const QString temporary = temporaryIn(folder);
    // Shared with nobody but the rename below, until the copy goes: a program that starts
    // meanwhile cannot open it, and so leaves it alone.
    const HANDLE fd =
        create(temporary, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, CREATE_NEW);
    if (!fd) {
        const DWORD code = GetLastError();
        return Unexpected{MakeError{errorText(code), code}};
    }
    const auto fail = [&](DWORD error, const QString& text) {
        CloseHandle(fd);
        DeleteFileW(wide(temporary).c_str());
        return Unexpected{MakeError{text.isEmpty() ? errorText(error) : text, error}};
    };
    const QByteArray head = QByteArray(magic) + "size " + QByteArray::number(size) + "\nfile " +
                            escaped(recorded(name)) + '\n';
    if (!writeAll(fd, head.constData(), head.size(), 0) ||
        !copyBytes(source, 0, fd, head.size(), size))
        return fail(GetLastError(), QString());
    // Whatever the reads said, the copy must hold the whole file before it stands for it.
    LARGE_INTEGER now;
    if (!GetFileSizeEx(source, &now))
        return fail(GetLastError(), QString());
    if (now.QuadPart != size)
        return fail(0, QStringLiteral("it changed while a copy of it was being made"));
    if (const Result<void> synced = syncFile(fd); !synced)
        return fail(0, synced.error());
    // One copy of a file at a time: a copy that is there already belongs to another save of
    // it that has not finished, or to one cut short that could not be put back.
    const QString path = joined(folder, QString::fromLatin1(copyName(volume, index)));
    if (!MoveFileExW(wide(temporary).c_str(), wide(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return fail(error,
                        QStringLiteral("a copy of it that another save keeps is still there (%1): "
                                       "that save has not finished, or it was cut short and its "
                                       "copy could not be put back")
                            .arg(FileName::shown(path)));
        return fail(error, QString());
    }
    m_fd = fd;
    m_path = FileName::toNative(path);
    m_folder = FileName::toNative(folder);
    m_offset = head.size();
    m_size = size;
    return {};
}

Result<void> Copy::restoreInto(FileHandle targetFd) const
{
    if (!m_fd)
        return Unexpected{QStringLiteral("there is no copy to put back")};
    if (!copyBytes(m_fd, m_offset, targetFd, 0, m_size) || !truncate(targetFd, m_size))
        return Unexpected{lastError()};
    return syncFile(targetFd);
}

Result<void> Copy::drop()
{
    if (!m_fd)
        return {};
    Result<void> dropped;
    // Our own handle lets it go: it is gone once that is closed.
    if (!DeleteFileW(wide(FileName::fromNative(m_path)).c_str())) {
        QString error = lastError();
        // Emptied, it can put nothing back: recover() takes it for what is left of one.
        if (!truncate(m_fd, 0) || !FlushFileBuffers(m_fd))
            error = QStringLiteral("%1, and it could not be emptied: %2").arg(error, lastError());
        dropped = Unexpected{error};
    }
    CloseHandle(m_fd);
    m_fd = nullptr;
    return dropped;
}

namespace {

// Puts the copy at path back into the file it names; whether there was one to put back, and
// what happened then.
std::optional<Recovered> putBack(const QString& folder, const QString& name, bool stateFolder)
{
    const QString path = joined(folder, name);
    // A save that is running holds its copy open, and shares it with nobody.
    const HANDLE fd = create(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    if (!fd)
        return std::nullopt;
    QByteArray bytes(headLimit, Qt::Uninitialized);
    const qint64 got = readAt(fd, bytes.data(), bytes.size(), 0);
    bytes.truncate(std::max<qint64>(got, 0));
    const std::optional<Head> read = got > 0 ? parseHead(bytes) : std::nullopt;
    quint64 volume = 0;
    quint64 index = 0;
    // Emptied by a save that could not remove it, or never one of ours: nothing to put back.
    if (!read || !identity(name.toLatin1(), volume, index)) {
        CloseHandle(fd);
        DeleteFileW(wide(path).c_str());
        return std::nullopt;
    }
    const Head& head = *read;
    LARGE_INTEGER size;
    const bool sized = GetFileSizeEx(fd, &size);

    Recovered recovered;
    const QString file = FileName::fromNative(head.file);
    const bool absolute = QDir::isAbsolutePath(file);
    const QString target = absolute ? file : joined(folder, file);
    recovered.file = target;
    recovered.copy = path;
    const auto keep = [&](const QString& error) {
        recovered.error = error;
        CloseHandle(fd);
        return recovered;
    };
    // A copy in a folder of catalogues puts back only a file of that folder, whatever it says.
    if (absolute != stateFolder || file.contains(u'/') != absolute || file.contains(u'\\'))
        return keep(QStringLiteral("the copy names a file it may not put back"));
    if (!sized || size.QuadPart != head.offset + head.size)
        return keep(QStringLiteral("the copy is not whole"));

    HANDLE out = create(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (!out && GetLastError() == ERROR_FILE_NOT_FOUND) {
        out = create(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    } else if (out) {
        BY_HANDLE_FILE_INFORMATION now;
        if (!information(out, now) || GetFileType(out) != FILE_TYPE_DISK ||
            now.dwVolumeSerialNumber != volume || fileIndex(now) != index) {
            CloseHandle(out);
            return keep(QStringLiteral("another file has taken its place since"));
        }
    }
    if (!out)
        return keep(lastError());
    Result<void> written;
    if (!copyBytes(fd, head.offset, out, 0, head.size) || !truncate(out, head.size))
        written = Unexpected{lastError()};
    else
        written = syncFile(out);
    CloseHandle(out);
    if (!written)
        return keep(written.error());
    CloseHandle(fd);
    DeleteFileW(wide(path).c_str());
    return recovered;
}

} // namespace

QList<Recovered> recover(const QString& folder, bool stateFolder)
{
    QList<Recovered> recovered;
    for (const QString& name : named(folder, copyPrefix)) {
        if (const std::optional<Recovered> one = putBack(folder, name, stateFolder))
            recovered.append(*one);
    }
    return recovered;
}

void removeLeftovers(const QString& folder)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& name : named(folder, temporaryPrefix)) {
        const QString path = joined(folder, name);
        WIN32_FILE_ATTRIBUTE_DATA info;
        if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &info))
            continue;
        if (timeOf(info.ftLastWriteTime).secsTo(now) <= leftoverAgeSeconds)
            continue;
        // A save that is running shares its file with nobody: the system refuses to remove it.
        DeleteFileW(wide(path).c_str());
    }
}

} // namespace SaveCopy

#endif

namespace SaveCopy {

QList<Recovered> atStart(const QStringList& folders, const QString& stateFolder)
{
    QList<Recovered> recovered;
    for (const QString& folder : folders) {
        recovered += recover(folder, false);
        removeLeftovers(folder);
    }
    if (!stateFolder.isEmpty()) {
        recovered += recover(stateFolder, true);
        removeLeftovers(stateFolder);
    }
    return recovered;
}

} // namespace SaveCopy
