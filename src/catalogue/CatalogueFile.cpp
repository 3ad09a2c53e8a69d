#include "catalogue/CatalogueFile.h"

#include "platform/Disk.h"

#include <QCryptographicHash>
#include <QFile>

namespace CatalogueFile {

namespace {

// What one read or write moves at a time: the memory a catalogue file needs in transit,
// however large it is.
constexpr qsizetype pieceSize = 256 * 1024;

// Only tells whether a file changed, so the fastest of Qt's hashes serves.
constexpr auto hashAlgorithm = QCryptographicHash::Md4;

QString tooLarge()
{
    return QStringLiteral("it is larger than %1 GiB, more than any catalogue holds")
        .arg(maxFileSize >> 30);
}

// Reads the open file piece by piece; nothing is mapped (another program shortening a mapped
// file would bring the program down).
Result<Stamp> readOpen(QFile& file, const std::function<void(QByteArrayView)>& piece)
{
    QCryptographicHash hash(hashAlgorithm);
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return Unexpected{file.errorString()};
        if (got == 0)
            break;
        if (total + got > maxFileSize)
            return Unexpected{tooLarge()};
        const QByteArrayView bytes(buffer.constData(), qsizetype(got));
        hash.addData(bytes);
        piece(bytes);
        total += got;
    }
    Stamp stamp;
    stamp.size = total;
    stamp.modified = file.fileTime(QFileDevice::FileModificationTime);
    stamp.hash = hash.result();
    return stamp;
}

Result<Stamp> readPieces(const QString& path, const std::function<void(QByteArrayView)>& piece)
{
    QFile file;
    if (Result<void> opened = openForReading(path, file); !opened)
        return Unexpected{std::move(opened).error()};
    return readOpen(file, piece);
}

} // namespace

QString location(const QString& programDirectory, const QString& fileName)
{
    return programDirectory + u'/' + fileName;
}

Result<void> openForReading(const QString& path, QFile& file)
{
    if (Result<void> opened = Disk::openRegularFile(path, file); !opened)
        return opened;
    if (file.size() > maxFileSize) {
        file.close();
        return Unexpected{tooLarge()};
    }
    return {};
}

Result<Contents> read(const QString& path)
{
    CatalogueFormat::Reader reader;
    Result<Stamp> stamp = readPieces(path, [&reader](QByteArrayView piece) { reader.feed(piece); });
    if (!stamp)
        return Unexpected{std::move(stamp).error()};
    return Contents{reader.finish(), *stamp};
}

Result<Stamp> readLines(const QString& path, const CatalogueFormat::LineSplitter::Line& line)
{
    CatalogueFormat::LineSplitter lines(line);
    Result<Stamp> stamp = readPieces(path, [&lines](QByteArrayView piece) { lines.feed(piece); });
    if (stamp)
        lines.finish();
    return stamp;
}

Result<Stamp, WriteError> write(const QString& path, const Produce& produce,
                                const WriteOptions& options)
{
    Disk::Replacement::Options how;
    how.replaceSpecial = options.replaceSpecial;
    how.spareFolder = options.spareFolder;
    const auto failed = [](const QString& text) { return Unexpected{WriteError{text, Stamp()}}; };
    for (;;) {
        Disk::Replacement out(path, how);
        if (!out.started())
            return failed(out.started().error());
        if (out.inPlace()) {
            // The old content is written over: room for the new one first, so that a full
            // disk says so before the old catalogue is touched.
            qint64 size = 0;
            produce([&size](QByteArrayView bytes) { size += bytes.size(); });
            if (const Result<void> source = options.failed ? options.failed() : Result<void>();
                !source)
                return failed(source.error());
            if (const Result<void> reserved = out.reserve(size); !reserved)
                return failed(reserved.error());
        }
        QCryptographicHash hash(hashAlgorithm);
        QByteArray buffer;
        buffer.reserve(pieceSize);
        qint64 written = 0;
        QString error;
        const auto flush = [&] {
            if (buffer.isEmpty() || !error.isEmpty())
                return;
            if (const Result<void> put = out.write(buffer); !put) {
                error = put.error();
                return;
            }
            hash.addData(buffer);
            written += buffer.size();
            buffer.clear();
        };
        produce([&](QByteArrayView bytes) {
            if (!error.isEmpty())
                return;
            if (buffer.size() + bytes.size() > pieceSize)
                flush();
            if (bytes.size() >= pieceSize) {
                // A value larger than a piece goes out in pieces of its own.
                for (qsizetype at = 0; at < bytes.size() && error.isEmpty(); at += pieceSize) {
                    buffer.append(bytes.sliced(at, std::min(pieceSize, bytes.size() - at)));
                    flush();
                }
                return;
            }
            buffer.append(bytes);
        });
        flush();
        if (error.isEmpty() && options.failed) {
            if (const Result<void> source = options.failed(); !source)
                error = source.error();
        }
        if (!error.isEmpty())
            return failed(error);
        const Result<void, Disk::Replacement::FinishError> finished = out.finish();
        if (!finished && finished.error().retryInPlace && !how.inPlace) {
            how.inPlace = true;
            continue;
        }
        if (!finished && !finished.error().replaced)
            return failed(finished.error().text);
        // The new content is in place from here on, whatever failed after: the stamp
        // describes it.
        Stamp stamp;
        stamp.size = written;
        stamp.modified = Disk::status(path).modified;
        stamp.hash = hash.result();
        if (!finished)
            return Unexpected{WriteError{finished.error().text, stamp}};
        return stamp;
    }
}

Result<Stamp, WriteError> write(const QString& path, QByteArrayView bytes,
                                const WriteOptions& options)
{
    return write(
        path, [bytes](const CatalogueFormat::Writer::Sink& sink) { sink(bytes); }, options);
}

bool occupied(const QString& path)
{
    const Disk::Status info = Disk::status(path);
    return info.size >= 0 && !info.folder;
}

Change compare(const QString& path, const Stamp& stamp)
{
    const Disk::Status info = Disk::status(path);
    // Nothing a catalogue could have been read from stands there (a folder in its place): the
    // write loses nothing, or fails and says why.
    if (!info.file)
        return Change::Vanished;
    if (info.size != stamp.size)
        return Change::Changed;
    if (info.modified == stamp.modified)
        return Change::Unchanged;
    // Touched, perhaps rewritten with the same bytes: the bytes decide.
    const Result<Stamp> now = readPieces(path, [](QByteArrayView) {});
    if (!now)
        return Change::Changed;
    return now->hash == stamp.hash ? Change::Unchanged : Change::Changed;
}

} // namespace CatalogueFile
