#pragma once

#include "catalogue/CatalogueFile.h"
#include "cli/Zlmr.h"
#include "interchange/ImportSource.h"

#include <QByteArray>
#include <QString>

// The files a command reads and writes, "-" standing for standard input or output.
namespace CommandFiles {

// How a file is named in messages: "(standard input)" for "-".
QString shownInput(const QString& path);

// All of path, which must be a regular file (never a pipe or a device, which could hang or
// fill memory), or all of standard input for "-"; at most CatalogueFile::maxFileSize bytes.
Result<QByteArray> read(Zlmr::Context& context, const QString& path);

// The first bytes of the regular file at path, at most size of them.
Result<QByteArray> readStart(const QString& path, qint64 size);

// The lines of the regular file at path, read from the disk again for each pass, piece by
// piece.
class FileLines final : public ImportSource::Lines
{
public:
    explicit FileLines(QString path) : m_path(std::move(path)) {}
    Result<void> forEach(const std::function<bool(QByteArrayView line, int number)>& line) override;

private:
    QString m_path;
};

// A catalogue file, or one given on standard input.
Result<CatalogueFile::Contents> readCatalogue(Zlmr::Context& context, const QString& path);

struct Output
{
    bool standardOutput = false;
    QString path;
    // A file stands at path and is to be replaced.
    bool replace = false;
};

// Where output goes: "-" is standard output; anything else a regular file, which only force
// lets replace, or a new name. A folder, a device, a named pipe or a socket is refused, force
// or not: writing there would replace the node or hang. exists is the error for a file that
// stands there without force. Errors name no file: the caller does.
Result<Output> output(const QString& path, bool force, const QString& exists);

// Writes what produce hands to its sink: to standard output, or through the catalogue's
// checked writer. A new name is taken only while nothing else has taken it: of several commands
// that write the same new name at once, one writes it and the others fail with exists. failed,
// when given, is asked after each run of produce, as CatalogueFile::WriteOptions says: its error
// fails the write, and a file leaves its old content in place.
Result<void> write(Zlmr::Context& context, const Output& output,
                   const CatalogueFile::Produce& produce, const QString& exists,
                   const std::function<Result<void>()>& failed = {});

} // namespace CommandFiles
