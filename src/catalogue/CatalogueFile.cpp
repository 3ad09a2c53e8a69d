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
ReadResult readOpen(QFile& file, const std::function<void(QByteArrayView)>& piece)
{
    ReadResult result;
    QCryptographicHash hash(hashAlgorithm);
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0) {
            result.error = file.errorString();
            return result;
        }
        if (got == 0)
            break;
        if (total + got > maxFileSize) {
            result.error = tooLarge();
            return result;
        }
        const QByteArrayView bytes(buffer.constData(), qsizetype(got));
        hash.addData(bytes);
        piece(bytes);
        total += got;
    }
    result.stamp.size = total;
    result.stamp.modified = file.fileTime(QFileDevice::FileModificationTime);
    result.stamp.hash = hash.result();
    result.ok = true;
    return result;
}

ReadResult readPieces(const QString& path, const std::function<void(QByteArrayView)>& piece)
{
    QFile file;
    if (const auto error = openForReading(path, file)) {
        ReadResult result;
        result.error = *error;
        return result;
    }
    return readOpen(file, piece);
}

} // namespace

QString location(const QString& programDirectory, const QString& fileName)
{
    return programDirectory + u'/' + fileName;
}

std::optional<QString> openForReading(const QString& path, QFile& file)
{
    if (const Result<void> opened = Disk::openRegularFile(path, file); !opened)
        return opened.error();
    if (file.size() > maxFileSize) {
        file.close();
        return tooLarge();
    }
    return std::nullopt;
}

ReadResult read(const QString& path)
{
    CatalogueFormat::Reader reader;
    ReadResult result = readPieces(path, [&reader](QByteArrayView piece) { reader.feed(piece); });
    if (result.ok)
        result.catalogue = reader.finish();
    return result;
}

ReadResult readLines(const QString& path, const CatalogueFormat::LineSplitter::Line& line)
{
    CatalogueFormat::LineSplitter lines(line);
    ReadResult result = readPieces(path, [&lines](QByteArrayView piece) { lines.feed(piece); });
    if (result.ok)
        lines.finish();
    return result;
}

WriteResult write(const QString& path, const Produce& produce, const WriteOptions& options)
{
    Disk::Replacement::Options how;
    how.replaceSpecial = options.replaceSpecial;
    how.spareFolder = options.spareFolder;
    for (;;) {
        WriteResult result;
        Disk::Replacement out(path, how);
        if (!out.started()) {
            result.error = out.started().error();
            return result;
        }
        if (out.inPlace()) {
            // The old content is written over: room for the new one first, so that a full
            // disk says so before the old catalogue is touched.
            qint64 size = 0;
            produce([&size](QByteArrayView bytes) { size += bytes.size(); });
            if (const QString error = options.failed ? options.failed() : QString();
                !error.isEmpty()) {
                result.error = error;
                return result;
            }
            if (const Result<void> reserved = out.reserve(size); !reserved) {
                result.error = reserved.error();
                return result;
            }
        }
        QCryptographicHash hash(hashAlgorithm);
        QByteArray buffer;
        buffer.reserve(pieceSize);
        qint64 written = 0;
        QString error;
        const auto flush = [&] {
            if (buffer.isEmpty() || !error.isEmpty())
                return;
            if (const Result<void> written = out.write(buffer); !written) {
                error = written.error();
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
        if (error.isEmpty() && options.failed)
            error = options.failed();
        if (!error.isEmpty()) {
            result.error = error;
            return result;
        }
        const Result<void, Disk::Replacement::FinishError> finished = out.finish();
        if (!finished && finished.error().retryInPlace && !how.inPlace) {
            how.inPlace = true;
            continue;
        }
        if (finished || finished.error().replaced) {
            // The new content is in place from here on, whatever failed after: the stamp
            // describes it.
            result.stamp.size = written;
            result.stamp.modified = Disk::status(path).modified;
            result.stamp.hash = hash.result();
        }
        if (!finished)
            result.error = finished.error().text;
        result.ok = finished.has_value();
        return result;
    }
}

WriteResult write(const QString& path, QByteArrayView bytes, const WriteOptions& options)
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
    const ReadResult now = readPieces(path, [](QByteArrayView) {});
    if (!now.ok)
        return Change::Changed;
    return now.stamp.hash == stamp.hash ? Change::Unchanged : Change::Changed;
}

} // namespace CatalogueFile
