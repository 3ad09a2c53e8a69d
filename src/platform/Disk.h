#pragma once

#include "Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace SaveCopy {
class Copy;
}

// Files on disk as the catalogues need them: opened for reading only when they are plain
// files, and made durable when written (the data of a file, and the folder entry a rename
// changed, reach the disk before a save reports success). Every path is named by its bytes
// (see FileName), so a file whose name is no UTF-8 is reached as well as any other.
namespace Disk {

// What stands at a path, a symlink followed.
struct Status
{
    // Something stands there, if only a symlink that leads nowhere.
    bool present = false;
    // It is, or leads to, a regular file; a folder.
    bool file = false;
    bool folder = false;
    qint64 size = -1;
    QDateTime modified;
};
Status status(const QString& path);

// Why a folder could not be read through, and the names read before that.
struct ListError
{
    QString text;
    QStringList names;
};
// The names of the regular files in folder (a symlink to one included), hidden ones too, in
// no particular order.
Result<QStringList, ListError> files(const QString& folder);

// Removes the file at path (a symlink itself, not what it leads to).
Result<void> remove(const QString& path);

// Both paths lead to one and the same file, whatever their names: a hard link of it, or a
// symlink to it, is the file itself. False when either cannot be looked at.
bool sameFile(const QString& first, const QString& second);

// Opens the file at path for reading into file, which must not be open yet, only when it is a
// regular file (a symlink to one is followed). A folder, a pipe, a device or a socket is
// refused, and nothing here waits on a pipe or a device, even one put in the file's place
// while it is being opened.
Result<void> openRegularFile(const QString& path, QFile& file);

// A regular file or nothing stands at path, so a file can be written there; otherwise why not:
// something else stands there (a folder, a named pipe, a device, a socket; a symlink is
// followed).
Result<void> fileOrNothing(const QString& path);

struct CreateError
{
    QString text;
    // Something stood at the path.
    bool exists = false;
};
// Creates an empty file at path, only if nothing stands there yet (not even a dangling
// symlink): of several programs that try at once, one succeeds.
Result<void, CreateError> createNew(const QString& path);

// Gives the file at path a whole new content, as safely as the file and its folder allow, and
// says why when it cannot (in the system's words: "No space left on device"). A symlink is
// followed to the file it names, which is the one replaced. The new bytes go into a new file
// beside the old one, renamed over it once they are all on the disk, when the folder lets a
// file be made there, the old file has no second name (a hard link) and the new file can be
// given the old one's owner, group and mode. Otherwise they are written into the old file
// itself, and a whole copy of its old content is kept on the disk meanwhile (see SaveCopy): a
// failed write puts it back at once, a crash at the next start. Room for the new content is
// reserved first where the file system can, so that a full disk fails before a byte of the
// old content is touched. Ends as finish() says, or, when it is dropped before that, leaves
// nothing behind of the new file and the old one as it was.
class Replacement
{
public:
    struct Options
    {
        // A named pipe or a socket standing at the path itself (not reached through a
        // symlink) is replaced by a plain file; otherwise such a file is refused. A device
        // is always refused.
        bool replaceSpecial = false;
        // Writes into the old file even where a rename would do.
        bool inPlace = false;
        // Where the copy of the old content is kept while the bytes go into the old file,
        // when the file's own folder takes no new file (made when need be).
        QString spareFolder;
    };

    Replacement(const QString& path, const Options& options);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Whether the replacement has started, and why not.
    const Result<void>& started() const { return m_started; }
    // The bytes go into the old file itself.
    bool inPlace() const { return m_inPlace; }

    // Reserves room for size bytes before any is written (in place only; elsewhere a failed
    // write leaves the old file whole anyway).
    Result<void> reserve(qint64 size);
    // Writes the next bytes, all of them.
    Result<void> write(QByteArrayView bytes);

    struct FinishError
    {
        QString text;
        // The file holds the new content all the same: the text says what failed after that.
        bool replaced = false;
        // The rename was refused where a write in place may still succeed: nothing has
        // changed, and a new Replacement with Options::inPlace may try again.
        bool retryInPlace = false;
    };
    // Checks the size, syncs the data, and puts the new content in place.
    Result<void, FinishError> finish();

private:
    void discard();
    // The old content back into the file written in place; when that failed, what the error
    // text adds to say where the old content is.
    Result<void> putBack();
    // Why nothing can be written, when the replacement has not started.
    QString notOpen() const;

    Result<void> m_started;
    QByteArray m_target;
    QByteArray m_temporary;
#ifdef Q_OS_WIN
    // The file written, a HANDLE (none: null).
    void* m_handle = nullptr;
    // Whether a file stood at the target when the save started.
    bool m_exists = false;
#else
    int m_fd = -1;
#endif
    bool m_inPlace = false;
    qint64 m_written = 0;
    std::unique_ptr<SaveCopy::Copy> m_copy;
    // Something of the old content may have been written over.
    bool m_touched = false;
    // The old content was put back after a write into it failed.
    bool m_restored = false;
};

} // namespace Disk
