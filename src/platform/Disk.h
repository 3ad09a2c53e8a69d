#pragma once

#include <QString>

class QFile;

// Files on disk as the catalogues need them: opened for reading only when they are plain
// files, and made durable when written (the data of a file, and the folder entry a rename
// changed, reach the disk before a save reports success).
namespace Disk {

// Opens the file at path for reading into file, which must not be open yet, only when it is a
// regular file (a symlink to one is followed); the error text otherwise. A folder, a pipe, a
// device or a socket is refused, and nothing here waits on a pipe or a device, even one put
// in the file's place while it is being opened.
QString openRegularFile(const QString& path, QFile& file);

// The error text when the data of the open file (its native handle) could not be synced.
QString syncFile(int handle);
// The same for a folder, after a file in it was renamed over another.
QString syncFolder(const QString& path);

// Why no file can be written at path: something that is not a regular file stands there (a
// folder, a named pipe, a device, a socket; a symlink is followed). Empty when a regular file
// or nothing stands there.
QString notAFile(const QString& path);

// Creates an empty file at path, only if nothing stands there yet (not even a dangling
// symlink): of several programs that try at once, one succeeds. The error text otherwise, and
// exists set when something stood there.
QString createNew(const QString& path, bool& exists);

} // namespace Disk
