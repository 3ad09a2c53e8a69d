#include "support/FileLinks.h"

#include <QDir>

#include <windows.h>

namespace FileLinks {

namespace {

std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool information(const QString& path, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE file = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

} // namespace

bool hardLink(const QString& existing, const QString& link)
{
    return CreateHardLinkW(wide(link).c_str(), wide(existing).c_str(), nullptr) != 0;
}

bool symlink(const QString& target, const QString& link, QString& why)
{
    // Without the developer mode or an administrator, Windows makes none.
    if (!CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        !CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), 0)) {
        why = QStringLiteral("the system makes no symlink here: error %1").arg(GetLastError());
        return false;
    }
    // Wine says it made one, and leaves an empty file.
    if (!isLink(link)) {
        DeleteFileW(wide(link).c_str());
        why = QStringLiteral("CreateSymbolicLinkW made a plain file, not a reparse point (so "
                             "Wine does)");
        return false;
    }
    return true;
}

bool isLink(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

QString identity(const QString& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!information(path, info))
        return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(info.dwVolumeSerialNumber)
        .arg(info.nFileIndexHigh)
        .arg(info.nFileIndexLow);
}

int linkCount(const QString& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    return information(path, info) ? int(info.nNumberOfLinks) : -1;
}

Held::Held(const QString& path)
{
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    m_handle = std::intptr_t(file);
    m_holding = true;
}

Held::~Held()
{
    if (m_handle != -1)
        CloseHandle(HANDLE(m_handle));
}

} // namespace FileLinks
