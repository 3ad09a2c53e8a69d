#pragma once

#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// What keeps a file whole while a save writes into it in place, and what saves cut short
// leave behind.
//
// Before a save writes into the old file itself, it copies the old content whole into a file
// beside it, ".zelmora05-copy-DEVICE-INODE" (where the file's folder takes no new file, into
// the program's state folder), and syncs that copy to the disk before a byte of the old file
// is touched; once the new content is synced, the copy goes. The saving program holds a lock
// on the copy all that time. A copy that is there, and not locked, when a program starts was
// left by one that stopped in the middle of such a write: recover() puts the old content back.
//
// A save that renames a new file over the old one writes it under ".zelmora05-save-...",
// locked while it is written; a program killed meanwhile leaves it behind, and
// removeLeftovers() takes such files away once nothing holds them.
//
// On Windows the copy is named by the volume's serial number and the file's index, and a
// save holds its files open, shared with no other program, in place of a lock.
namespace SaveCopy {

inline constexpr char temporaryPrefix[] = ".zelmora05-save-";
inline constexpr char copyPrefix[] = ".zelmora05-copy-";
// A save's own file this long untouched, and not held by a save that is running, was left by
// one that was cut short.
inline constexpr int leftoverAgeSeconds = 60;

// How an open file is held: a descriptor on Unix, a HANDLE on Windows.
#ifdef Q_OS_WIN
using FileHandle = void*;
#else
using FileHandle = int;
#endif

// The copy of one file that a save is about to write into.
class Copy
{
public:
    Copy() = default;
    ~Copy();
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // Copies the regular file at target, the one open for writing as targetFd, into its own
    // folder, or into spareFolder where that takes no new file (spareFolder is made when need
    // be; empty: nowhere else), and syncs the copy. When no copy could be made, the file has
    // not been touched. A file this program may not read is written without a copy (made()
    // stays false): there is nothing of it to keep.
    Result<void> make(const QByteArray& target, FileHandle targetFd, const QByteArray& spareFolder);
    bool made() const;
    // Where the copy lies.
    const QByteArray& path() const { return m_path; }

    // Puts the old content back into the file open for writing as targetFd, synced.
    Result<void> restoreInto(FileHandle targetFd) const;
    // The new content is on the disk: the copy goes (where it cannot be removed it is emptied,
    // so that nothing ever puts it back over the new content).
    Result<void> drop();

private:
#ifdef Q_OS_UNIX
    struct MakeError
    {
        QString text;
        // The system's error, where there is one.
        int code = 0;
    };
    // The copy of source (whose status is file) in folder, naming the file it is a copy of
    // as recorded.
    Result<void, MakeError> makeIn(const QByteArray& folder, const QByteArray& recorded, int source,
                                   const struct stat& file);
    int m_fd = -1;
#endif
#ifdef Q_OS_WIN
    struct MakeError
    {
        QString text;
        unsigned long code = 0;
    };
    Result<void, MakeError> makeIn(const QString& folder, const QString& recorded, void* source,
                                   unsigned long volume, quint64 index, qint64 size);
    FileHandle m_fd = nullptr;
#endif
    QByteArray m_path;
    QByteArray m_folder;
    qint64 m_offset = 0;
    qint64 m_size = 0;
};

struct Recovered
{
    // The file put back, or that could not be.
    QString file;
    // Why it could not be put back; empty when it was.
    QString error;
    // Where its copy is kept, when it could not be put back.
    QString copy;
};

// Puts back every file of folder that a program left half written in place, from the copies
// in folder. The state folder's copies may name a file anywhere (stateFolder true); a copy in
// any other folder restores only a file of that folder.
QList<Recovered> recover(const QString& folder, bool stateFolder);

// Removes the files that saves cut short left in folder: only names of our own making, only
// those untouched for leftoverAgeSeconds and held by no running save.
void removeLeftovers(const QString& folder);

// What a program does at its start: recover() and removeLeftovers() in each folder (the
// state folder's copies may name any file).
QList<Recovered> atStart(const QStringList& folders, const QString& stateFolder);

} // namespace SaveCopy
