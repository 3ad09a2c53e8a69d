#include "cli/CommandFiles.h"

#include "platform/Disk.h"
#include "platform/ProgramDirectory.h"

#include <QFile>
#include <QIODevice>

namespace CommandFiles {

namespace {

constexpr qint64 pieceSize = 256 * 1024;

QString tooLarge()
{
    // The shift turns bytes into whole GiB and drops any remainder.
    return QStringLiteral("larger than %1 GiB").arg(CatalogueFile::maxFileSize >> 30);
}

} // namespace

QString shownInput(const QString& path)
{
    return path == u"-" ? QStringLiteral("(standard input)") : path;
}

Result<QByteArray> read(Zlmr::Context& context, const QString& path)
{
    if (path == u"-") {
        QIODevice* device = context.standardInput;
        if (!device)
            return Unexpected{QStringLiteral("standard input cannot be read")};
        QByteArray bytes;
        for (;;) {
            const QByteArray piece = device->read(pieceSize);
            if (piece.isEmpty()) {
                // A pipe's writer may be slow: only the end of input, or an error, ends this.
                if (device->atEnd() || !device->isReadable() || !device->waitForReadyRead(-1))
                    break;
                continue;
            }
            bytes += piece;
            if (bytes.size() > CatalogueFile::maxFileSize)
                return Unexpected{tooLarge()};
        }
        return bytes;
    }
    QFile file;
    if (Result<void> opened = CatalogueFile::openForReading(path, file); !opened)
        return Unexpected{std::move(opened).error()};
    QByteArray bytes = file.read(CatalogueFile::maxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return Unexpected{file.errorString()};
    if (bytes.size() > CatalogueFile::maxFileSize)
        return Unexpected{tooLarge()};
    return bytes;
}

Result<QByteArray> readStart(const QString& path, qint64 size)
{
    QFile file;
    if (Result<void> opened = CatalogueFile::openForReading(path, file); !opened)
        return Unexpected{std::move(opened).error()};
    QByteArray bytes = file.read(size);
    if (file.error() != QFileDevice::NoError)
        return Unexpected{file.errorString()};
    return bytes;
}

Result<void> FileLines::forEach(const std::function<bool(QByteArrayView line, int number)>& line)
{
    QFile file;
    if (Result<void> opened = CatalogueFile::openForReading(m_path, file); !opened)
        return opened;
    int number = 0;
    bool more = true;
    CatalogueFormat::LineSplitter lines([&](QByteArrayView text) {
        if (more)
            more = line(text, ++number);
    });
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    qint64 total = 0;
    while (more) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return Unexpected{file.errorString()};
        if (got == 0)
            break;
        total += got;
        if (total > CatalogueFile::maxFileSize)
            return Unexpected{tooLarge()};
        lines.feed(QByteArrayView(buffer.constData(), got));
    }
    if (more)
        lines.finish();
    return {};
}

Result<CatalogueFile::Contents> readCatalogue(Zlmr::Context& context, const QString& path)
{
    if (path != u"-")
        return CatalogueFile::read(path);
    Result<QByteArray> input = read(context, path);
    if (!input)
        return Unexpected{std::move(input).error()};
    return CatalogueFile::Contents{CatalogueFormat::read(*input), CatalogueFile::Stamp()};
}

Result<Output> output(const QString& path, bool force, const QString& exists)
{
    Output output;
    if (path == u"-") {
        output.standardOutput = true;
        return output;
    }
    output.path = path;
    if (Result<void> free = Disk::fileOrNothing(path); !free)
        return Unexpected{std::move(free).error()};
    output.replace = Disk::status(path).present;
    if (output.replace && !force)
        return Unexpected{exists};
    return output;
}

Result<void> write(Zlmr::Context& context, const Output& output,
                   const CatalogueFile::Produce& produce, const QString& exists,
                   const std::function<Result<void>()>& failed)
{
    if (output.standardOutput) {
        QIODevice* device = context.standardOutput;
        if (!device)
            return Unexpected{QStringLiteral("standard output cannot be written")};
        Result<void> sent;
        produce([&](QByteArrayView bytes) {
            if (sent && device->write(bytes.data(), bytes.size()) != bytes.size())
                sent = Unexpected{device->errorString()};
        });
        if (sent && failed)
            sent = failed();
        return sent;
    }
    if (!output.replace) {
        // Taken first, so that nobody else can take it meanwhile; the checked writer then puts
        // the whole file in its place, or it goes again.
        if (const Result<void, Disk::CreateError> made = Disk::createNew(output.path); !made)
            return Unexpected{made.error().exists ? exists : made.error().text};
    }
    CatalogueFile::WriteOptions options;
    options.spareFolder = context.programDirectory.statePath();
    options.failed = failed;
    const Result<CatalogueFile::Stamp, CatalogueFile::WriteError> written =
        CatalogueFile::write(output.path, produce, options);
    if (!written) {
        // The empty file taken above goes again; the write's error is told whether it can or not.
        if (!output.replace && Disk::status(output.path).size == 0)
            (void)Disk::remove(output.path);
        return Unexpected{written.error().text};
    }
    return {};
}

} // namespace CommandFiles
