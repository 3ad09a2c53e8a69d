#pragma once

#include "catalogue/Catalogue.h"

#include <QByteArray>
#include <QString>

// Reading and writing catalogue files. Failures come back as values with a text for the user.
namespace CatalogueFile {

// Where a catalogue lives: the program's directory, "/", the bare file name.
QString location(const QString& programDirectory, const QString& fileName);

struct ReadResult
{
    bool ok = false;
    QString error;
    Catalogue catalogue;
};
ReadResult read(const QString& path);

struct WriteResult
{
    bool ok = false;
    QString error;
};
// Writes beside the old file and renames over it, so a failed write leaves the old file whole.
WriteResult write(const QString& path, const QByteArray& bytes);

} // namespace CatalogueFile
