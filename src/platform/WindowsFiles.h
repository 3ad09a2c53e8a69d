#pragma once

// The system calls of the disk layer, shared by its parts on Windows: paths as the wide names
// the system takes, errors in the system's words, whole reads and writes at an offset, and
// syncs that reach the disk.

#include "Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#ifdef Q_OS_WIN

#include <QDir>

#include <algorithm>
#include <string>

#include <windows.h>

namespace WindowsFiles {

// A path ('/' or '\' between its parts) as the system names it: UTF-16, every code unit as it
// is, so that a name no text holds reaches the very file it came from.
inline std::wstring wide(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    return std::wstring(reinterpret_cast<const wchar_t*>(native.utf16()), size_t(native.size()));
}

inline QString fromWide(const wchar_t* name, qsizetype size = -1)
{
    return QDir::fromNativeSeparators(size < 0 ? QString::fromWCharArray(name)
                                               : QString::fromWCharArray(name, size));
}

inline QString errorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = size > 0 ? QString::fromWCharArray(buffer, qsizetype(size)).trimmed()
                            : QStringLiteral("error %1").arg(error);
    if (buffer)
        LocalFree(buffer);
    // One sentence within the program's own, which ends it.
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

inline QString lastError()
{
    return errorText(GetLastError());
}

// The errors of making a file in a folder that a write into an old file, or another folder,
// may get round.
inline bool folderRefuses(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
           error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

inline QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    // The root of a drive keeps its slash: "C:" alone is the drive's current folder.
    if (slash == 0 || (slash == 2 && path.at(1) == u':'))
        return path.left(slash + 1);
    return path.left(slash);
}

inline QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Nothing is held: null.
inline HANDLE held(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

inline HANDLE create(const QString& path, DWORD access, DWORD share, DWORD disposition,
                     DWORD flags = FILE_ATTRIBUTE_NORMAL)
{
    return held(
        CreateFileW(wide(path).c_str(), access, share, nullptr, disposition, flags, nullptr));
}

// What the system says of the file open as handle, a link followed.
inline bool information(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    return GetFileInformationByHandle(handle, &info) != 0;
}

inline quint64 fileIndex(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

inline qint64 fileSize(const BY_HANDLE_FILE_INFORMATION& info)
{
    return qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

inline QDateTime timeOf(const FILETIME& time)
{
    // 100-nanosecond steps since 1601.
    const qint64 ticks = qint64((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return QDateTime::fromMSecsSinceEpoch((ticks - 116444736000000000LL) / 10000);
}

inline OVERLAPPED at(qint64 offset)
{
    OVERLAPPED where = {};
    where.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = DWORD(quint64(offset) >> 32);
    return where;
}

// Writes all of size bytes at the offset at of the file; false with the last error set
// otherwise (ERROR_DISK_FULL for a write that stopped short without a word).
inline bool writeAll(HANDLE file, const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        OVERLAPPED where = at(offset);
        DWORD done = 0;
        const DWORD want = DWORD(std::min<qint64>(size, 1 << 30));
        if (!WriteFile(file, data, want, &done, &where))
            return false;
        if (done == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += done;
        size -= done;
        offset += done;
    }
    return true;
}

// Reads up to size bytes at the offset at; the count read, or -1 with the last error set.
inline qint64 readAt(HANDLE file, char* data, qint64 size, qint64 offset)
{
    OVERLAPPED where = at(offset);
    DWORD done = 0;
    if (!ReadFile(file, data, DWORD(std::min<qint64>(size, 1 << 30)), &done, &where))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return qint64(done);
}

// Copies size bytes from source at sourceAt into target at targetAt.
inline bool copyBytes(HANDLE source, qint64 sourceAt, HANDLE target, qint64 targetAt, qint64 size)
{
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const qint64 got = readAt(source, buffer.data(),
                                  std::min<qint64>(buffer.size(), size - done), sourceAt + done);
        if (got <= 0) {
            if (got == 0)
                SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        if (!writeAll(target, buffer.constData(), got, targetAt + done))
            return false;
        done += got;
    }
    return true;
}

// Ends the file at size bytes.
inline bool truncate(HANDLE file, qint64 size)
{
    LARGE_INTEGER where;
    where.QuadPart = size;
    return SetFilePointerEx(file, where, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// Syncs the data and the size of the open file to the disk. A file system that offers no
// syncing is not an error of the save: it keeps its data as it keeps it.
inline Result<void> syncFile(HANDLE file)
{
    if (!file)
        return Unexpected{QStringLiteral("the file is not open")};
    if (FlushFileBuffers(file))
        return {};
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED)
        return {};
    return Unexpected{errorText(error)};
}

} // namespace WindowsFiles

#endif
