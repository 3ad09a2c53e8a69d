#include "catalogue/CatalogueFile.h"

#include "catalogue/CatalogueFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace CatalogueFile {

QString location(const QString& programDirectory, const QString& fileName)
{
    return programDirectory + u'/' + fileName;
}

ReadResult read(const QString& path)
{
    ReadResult result;
    if (QFileInfo(path).isDir()) {
        result.error = QStringLiteral("it is a folder, not a file");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // Read piece by piece into the reader: no copy of the whole file is held, and nothing is
    // mapped (another program shortening a mapped file would bring the program down).
    CatalogueFormat::Reader reader;
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0) {
            result.error = file.errorString();
            return result;
        }
        if (got == 0)
            break;
        reader.feed(QByteArrayView(piece.constData(), qsizetype(got)));
    }
    result.catalogue = reader.finish();
    result.ok = true;
    return result;
}

WriteResult write(const QString& path, const QByteArray& bytes)
{
    WriteResult result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    if (file.write(bytes) != bytes.size()) {
        result.error = file.errorString();
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        result.error = file.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace CatalogueFile
