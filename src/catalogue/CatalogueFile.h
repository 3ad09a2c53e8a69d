#pragma once

#include "Result.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>

class QFile;

// Reading and writing catalogue files. Failures come back as results with a text for the user.
namespace CatalogueFile {

// Where a catalogue lives: the program's directory, "/", the bare file name.
QString location(const QString& programDirectory, const QString& fileName);

// What a catalogue file held when it was last read or written here: enough to tell later
// whether another program has changed it since.
struct Stamp
{
    qint64 size = -1;
    QDateTime modified;
    QByteArray hash;

    bool isNull() const { return size < 0; }
};

// No real catalogue comes near this size; a larger file is refused before it fills memory.
inline constexpr qint64 maxFileSize = qint64(1) << 30;

// Opens the catalogue file at path for reading into file, which must not be open yet. Only a
// regular file is opened (a symlink to one is followed), never a folder, a pipe, a device or a
// socket, and nothing here waits; a file over maxFileSize is refused. A reader must still stop
// at maxFileSize bytes: the file may grow while it is read.
Result<void> openForReading(const QString& path, QFile& file);

// What a catalogue file held when it was read.
struct Contents
{
    Catalogue catalogue;
    Stamp stamp;
};
Result<Contents> read(const QString& path);

// The same reading, each line handed to line as it is cut from the file (see LineSplitter);
// the stamp of what was read.
Result<Stamp> readLines(const QString& path, const CatalogueFormat::LineSplitter::Line& line);

struct WriteError
{
    QString text;
    // Null, unless the new content is in place all the same (the text then says what failed
    // after that): it describes that content.
    Stamp stamp;
};
using Produce = std::function<void(const CatalogueFormat::Writer::Sink& sink)>;
struct WriteOptions
{
    // A named pipe or a socket standing at path itself is replaced by the new file (see
    // Disk::Replacement); otherwise it is refused.
    bool replaceSpecial = false;
    // Where the copy of the old content is kept while a save writes into the old file, when
    // the file's own folder takes no new file: the program's state folder.
    QString spareFolder;
    // Asked after each time produce has run: an error it returns (produce's source could not
    // be read, say) ends the write with that error before the new content takes the old one's
    // place.
    std::function<Result<void>()> failed;
};
// Replaces the content of the file at path with what produce hands to its sink, piece by
// piece. Where it can, the bytes go into a new file beside the old one, renamed over it only
// once every byte has reached the disk, so that a failed write leaves the old file as it was;
// where a rename would lose the file's owner, mode or second name, or the folder takes no new
// file, they go into the old file itself, of which a whole copy is kept meanwhile (see
// Disk::Replacement, which also follows symlinks). The error text is the system's reason ("No space
// left on device"). produce may be called twice, and must hand over the same bytes each time.
// The stamp of what was written.
Result<Stamp, WriteError> write(const QString& path, const Produce& produce,
                                const WriteOptions& options = {});
Result<Stamp, WriteError> write(const QString& path, QByteArrayView bytes,
                                const WriteOptions& options = {});

// Something a catalogue could be read from stands at path (symlinks followed): a file of any
// kind, but no folder. A save there replaces what it holds.
bool occupied(const QString& path);

enum class Change { Unchanged, Changed, Vanished };
// Whether the file at path still holds what stamp describes.
Change compare(const QString& path, const Stamp& stamp);

} // namespace CatalogueFile
