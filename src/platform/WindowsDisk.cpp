#include "platform/Disk.h"

#ifdef Q_OS_WIN

#include "platform/FileName.h"
#include "platform/SaveCopy.h"
#include "platform/WindowsFiles.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <io.h>

namespace Disk {

using namespace WindowsFiles;

namespace {

// Others may read, write and rename a file that is only being looked at.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file or folder at path, a link (a symlink, a junction or any other reparse point)
// followed, open to be looked at only.
HANDLE lookAt(const QString& path)
{
    return create(path, FILE_READ_ATTRIBUTES, shareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

// A file of this kind is a regular file; otherwise why it cannot be read as one.
Result<void> plainFile(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info)
{
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Unexpected{QStringLiteral("it is a folder, not a file")};
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        return {};
    case FILE_TYPE_PIPE:
        return Unexpected{QStringLiteral("it is a named pipe, not a file")};
    case FILE_TYPE_CHAR:
        return Unexpected{QStringLiteral("it is a device, not a file")};
    default:
        return Unexpected{QStringLiteral("it is not a plain file")};
    }
}

// The kind of what an open handle holds, looked at; the system's words when it cannot be.
Result<void> plainFile(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!information(handle, info)) {
        // A device or a pipe tells nothing of itself: its kind says what it is.
        if (GetFileType(handle) != FILE_TYPE_DISK) {
            info = {};
            return plainFile(handle, info);
        }
        return Unexpected{lastError()};
    }
    return plainFile(handle, info);
}

bool missing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND;
}

// Where path leads once its links are followed, and what stands there (exists false when
// nothing does: a new file is made under that name).
struct Resolved
{
    QString path;
    bool exists = false;
    bool throughLink = false;
    bool plain = false;
    Result<void> kind;
    BY_HANDLE_FILE_INFORMATION info = {};
};

// The path the system gives the file open as handle, in the program's form ("C:/dir/file",
// "//server/share/file").
Result<QString> finalPath(HANDLE handle)
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (size == 0)
            return Unexpected{lastError()};
        if (size < name.size()) {
            name.resize(size);
            break;
        }
        name.resize(size);
    }
    QString path = fromWide(name.c_str(), qsizetype(name.size()));
    if (path.startsWith(QStringLiteral("//?/UNC/")))
        path = u'/' + path.mid(7);
    else if (path.startsWith(QStringLiteral("//?/")))
        path = path.mid(4);
    return path;
}

Result<Resolved> resolve(const QString& start)
{
    Resolved resolved;
    resolved.path = QDir::fromNativeSeparators(start);
    const DWORD attributes = GetFileAttributesW(wide(start).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (missing(error))
            return resolved;
        return Unexpected{errorText(error)};
    }
    const HANDLE handle = lookAt(start);
    if (!handle) {
        const DWORD error = GetLastError();
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && missing(error))
            return Unexpected{QStringLiteral("it is a link to a file that is not there")};
        return Unexpected{errorText(error)};
    }
    Result<void> looked;
    if (!information(handle, resolved.info))
        looked = Unexpected{lastError()};
    resolved.kind = looked ? plainFile(handle, resolved.info) : looked;
    if (looked && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // The file the link leads to is the one replaced; the link stays as it is.
        Result<QString> target = finalPath(handle);
        if (target) {
            resolved.path = *target;
            resolved.throughLink = true;
        } else {
            looked = Unexpected{target.error()};
        }
    }
    CloseHandle(handle);
    if (!looked)
        return Unexpected{looked.error()};
    resolved.exists = true;
    resolved.plain = resolved.kind.has_value();
    return resolved;
}

} // namespace

Status status(const QString& path)
{
    Status result;
    if (GetFileAttributesW(wide(path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return result;
    result.present = true;
    const HANDLE handle = lookAt(path);
    if (!handle)
        return result;
    BY_HANDLE_FILE_INFORMATION info;
    if (information(handle, info)) {
        result.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        result.file = !result.folder && GetFileType(handle) == FILE_TYPE_DISK;
        result.size = fileSize(info);
        result.modified = timeOf(info.ftLastWriteTime);
    }
    CloseHandle(handle);
    return result;
}

Result<QStringList, ListError> files(const QString& folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(wide(joined(folder, QStringLiteral("*"))).c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder with nothing in it at all (not even "." on some file systems).
        if (error == ERROR_FILE_NOT_FOUND)
            return QStringList();
        return Unexpected{ListError{errorText(error), {}}};
    }
    QStringList names;
    QString error;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == u"." || name == u"..")
            continue;
        bool regular = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        // A link counts for what it leads to.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            regular = status(joined(folder, name)).file;
        if (regular)
            names.append(name);
    } while (FindNextFileW(search, &found));
    if (const DWORD last = GetLastError(); last != ERROR_NO_MORE_FILES)
        error = errorText(last);
    FindClose(search);
    if (!error.isEmpty())
        return Unexpected{ListError{error, names}};
    return names;
}

Result<void> remove(const QString& path)
{
    if (!DeleteFileW(wide(path).c_str()))
        return Unexpected{lastError()};
    return {};
}

bool sameFile(const QString& first, const QString& second)
{
    const HANDLE a = lookAt(first);
    const HANDLE b = a ? lookAt(second) : nullptr;
    BY_HANDLE_FILE_INFORMATION one;
    BY_HANDLE_FILE_INFORMATION other;
    const bool same = b && information(a, one) && information(b, other) &&
                      one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                      fileIndex(one) == fileIndex(other);
    if (a)
        CloseHandle(a);
    if (b)
        CloseHandle(b);
    return same;
}

Result<void> openRegularFile(const QString& path, QFile& file)
{
    // Opened to be looked at first, the way a folder opens too: only what is a file is then
    // read, and a device or a pipe is never waited on.
    const HANDLE handle = create(path, GENERIC_READ, shareAll, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS);
    if (!handle)
        return Unexpected{lastError()};
    if (Result<void> kind = plainFile(handle); !kind) {
        CloseHandle(handle);
        return kind;
    }
    const int fd = _open_osfhandle(intptr_t(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return Unexpected{QStringLiteral("the file could not be taken for reading")};
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        return Unexpected{file.errorString()};
    }
    return {};
}

Result<void> fileOrNothing(const QString& path)
{
    const HANDLE handle = lookAt(path);
    if (!handle)
        return {};
    const Result<void> kind = plainFile(handle);
    CloseHandle(handle);
    return kind;
}

Result<void, CreateError> createNew(const QString& path)
{
    // Not even a link that leads nowhere.
    if (GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return Unexpected{CreateError{errorText(ERROR_FILE_EXISTS), true}};
    const HANDLE handle = create(path, GENERIC_WRITE, 0, CREATE_NEW);
    if (!handle) {
        const DWORD error = GetLastError();
        return Unexpected{CreateError{errorText(error),
                                      error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS}};
    }
    CloseHandle(handle);
    return {};
}

namespace {

QString targetOf(const QByteArray& native)
{
    return FileName::fromNative(native);
}

} // namespace

Replacement::Replacement(const QString& path, const Options& options)
{
    const Result<Resolved> resolving = resolve(path);
    if (!resolving) {
        m_started = Unexpected{resolving.error()};
        return;
    }
    const Resolved& resolved = *resolving;
    const QString target = resolved.path;
    m_target = FileName::toNative(target);
    m_exists = resolved.exists;
    // Windows keeps named pipes and devices out of folders: what is no file is refused.
    if (resolved.exists && !resolved.plain) {
        m_started = resolved.kind;
        return;
    }
    const BY_HANDLE_FILE_INFORMATION& old = resolved.info;
    // A file its owner marked read-only is not written, as Windows' own programs do not.
    if (resolved.exists && (old.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        m_started = Unexpected{errorText(ERROR_ACCESS_DENIED)};
        return;
    }

    const QString folder = folderOf(target);
    // What saves of ours that were cut short left here goes first.
    SaveCopy::removeLeftovers(folder);
    const bool renameFits = !options.inPlace && (!resolved.exists || old.nNumberOfLinks == 1);
    if (renameFits) {
        HANDLE made = nullptr;
        DWORD madeError = 0;
        // A name the catalogue list does not show while it is written.
        for (int attempt = 0; attempt < 100 && !made; ++attempt) {
            const QString temporary =
                joined(folder, QString::fromLatin1(SaveCopy::temporaryPrefix) +
                                   QString::number(QRandomGenerator::global()->generate(), 16));
            m_temporary = FileName::toNative(temporary);
            // Shared with nobody while it is written: another program cleaning up cannot
            // remove it.
            made = create(temporary, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
            madeError = made ? 0 : GetLastError();
            if (!made && madeError != ERROR_FILE_EXISTS && madeError != ERROR_ALREADY_EXISTS)
                break;
        }
        if (made) {
            // The system gives the new file the old one's access list and attributes when it
            // replaces it (see finish()).
            m_handle = made;
            return;
        }
        // Never a name this save did not make.
        m_temporary.clear();
        if (!(resolved.exists && folderRefuses(madeError))) {
            m_started = Unexpected{errorText(madeError)};
            return;
        }
    }

    // Into the old file itself, looked at once more: only the file seen above is written,
    // whatever took its place meanwhile. Others may read it meanwhile, not write it.
    m_inPlace = true;
    m_handle = create(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (!m_handle) {
        m_started = Unexpected{lastError()};
        return;
    }
    BY_HANDLE_FILE_INFORMATION opened;
    if (!information(m_handle, opened)) {
        m_started = Unexpected{lastError()};
    } else if (GetFileType(m_handle) != FILE_TYPE_DISK ||
               opened.dwVolumeSerialNumber != old.dwVolumeSerialNumber ||
               fileIndex(opened) != fileIndex(old)) {
        m_started =
            Unexpected{QStringLiteral("another file took its place while it was being saved")};
    } else {
        // A crash from here on must not leave the file half new: its old content is kept
        // whole, on the disk, until the new content is.
        m_copy = std::make_unique<SaveCopy::Copy>();
        m_started = m_copy->make(m_target, m_handle, FileName::toNative(options.spareFolder));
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
        if (m_touched && !m_restored && m_handle)
            m_restored = m_copy->restoreInto(m_handle).has_value();
        if (!m_touched || m_restored)
            (void)m_copy->drop();
        m_copy.reset();
    }
    if (m_handle)
        CloseHandle(m_handle);
    m_handle = nullptr;
    if (!m_temporary.isEmpty())
        DeleteFileW(wide(targetOf(m_temporary)).c_str());
    m_temporary.clear();
}

Result<void> Replacement::reserve(qint64 size)
{
    if (!m_handle)
        return m_started;
    if (!m_inPlace || size <= 0)
        return {};
    // Blocks only, and only beyond the old content: an allocation below the file's size would
    // cut it.
    LARGE_INTEGER now;
    if (!GetFileSizeEx(m_handle, &now))
        return Unexpected{lastError()};
    if (size <= now.QuadPart)
        return {};
    FILE_ALLOCATION_INFO room;
    room.AllocationSize.QuadPart = size;
    if (!SetFileInformationByHandle(m_handle, FileAllocationInfo, &room, sizeof room)) {
        const DWORD error = GetLastError();
        // A file system that cannot reserve is written without.
        if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
            return Unexpected{errorText(error)};
    }
    return {};
}

Result<void> Replacement::write(QByteArrayView bytes)
{
    if (!m_handle)
        return Unexpected{notOpen()};
    if (bytes.isEmpty())
        return {};
    // A write that fails may have written part of its bytes all the same.
    m_touched = true;
    if (!writeAll(m_handle, bytes.data(), bytes.size(), m_written)) {
        QString text = lastError();
        if (m_inPlace) {
            if (const Result<void> back = putBack(); !back)
                text += back.error();
        }
        return Unexpected{text};
    }
    m_written += bytes.size();
    return {};
}

Result<void, Replacement::FinishError> Replacement::finish()
{
    if (!m_handle)
        return Unexpected{FinishError{notOpen()}};
    const auto failed = [&](const QString& error) {
        QString text = error;
        if (m_inPlace) {
            if (const Result<void> back = putBack(); !back)
                text += back.error();
        }
        return Unexpected{FinishError{text}};
    };
    m_touched = m_touched || m_inPlace;
    if (m_inPlace && !truncate(m_handle, m_written))
        return failed(lastError());
    if (const Result<void> synced = syncFile(m_handle); !synced)
        return failed(synced.error());
    // Whatever the writes said, the file must hold every byte before it counts as saved.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_handle, &size))
        return failed(lastError());
    if (size.QuadPart != m_written)
        return failed(
            QStringLiteral("the file holds %1 of %2 bytes").arg(size.QuadPart).arg(m_written));
    if (m_inPlace) {
        QString afterwards;
        if (const Result<void> dropped = m_copy ? m_copy->drop() : Result<void>(); !dropped)
            afterwards = QStringLiteral("the file was written, but the copy of its old content "
                                        "could not be removed: %1")
                             .arg(dropped.error());
        m_copy.reset();
        CloseHandle(m_handle);
        m_handle = nullptr;
        if (!afterwards.isEmpty())
            return Unexpected{FinishError{afterwards, true}};
        return {};
    }
    CloseHandle(m_handle);
    m_handle = nullptr;

    const std::wstring target = wide(targetOf(m_target));
    const std::wstring temporary = wide(targetOf(m_temporary));
    if (!m_exists) {
        if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            discard();
            return Unexpected{FinishError{errorText(error)}};
        }
        m_temporary.clear();
        return {};
    }
    // A file that another program holds, and would not let go, refuses before anything
    // changes: only what was looked at here is replaced.
    if (const HANDLE probe =
            create(targetOf(m_target), DELETE | FILE_READ_ATTRIBUTES, shareAll, OPEN_EXISTING);
        probe) {
        CloseHandle(probe);
    } else {
        const DWORD error = GetLastError();
        discard();
        // Written in place it may still take the bytes: one that shares writing, not removal.
        return Unexpected{
            FinishError{errorText(error), false,
                        error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION}};
    }
    // The new file takes the old one's name, its access list, attributes and streams, or
    // nothing changes.
    if (!ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
            // The old file is gone and the new one still has its own name: it takes the old
            // one's, or stays where it is and the user is told where.
            if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
                m_temporary.clear();
                return {};
            }
            const QString kept = FileName::shown(targetOf(m_temporary));
            m_temporary.clear();
            return Unexpected{FinishError{
                QStringLiteral("%1; the new content is kept in \"%2\"").arg(lastError(), kept)}};
        }
        discard();
        // A file that may not be replaced (or whose access list the system would not carry
        // over) may still take the bytes itself.
        return Unexpected{
            FinishError{errorText(error), false,
                        error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED}};
    }
    m_temporary.clear();
    // Its new name on the disk too, as far as a file's own sync takes it.
    const HANDLE replaced = create(targetOf(m_target), GENERIC_WRITE, shareAll, OPEN_EXISTING);
    if (replaced) {
        const Result<void> synced = syncFile(replaced);
        CloseHandle(replaced);
        if (!synced)
            return Unexpected{FinishError{
                QStringLiteral("the file was written, but could not be synced to disk: %1")
                    .arg(synced.error()),
                true}};
    }
    return {};
}

} // namespace Disk

#endif
