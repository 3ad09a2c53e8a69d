#include "cli/ListCommand.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFolder.h"
#include "catalogue/CatalogueFormat.h"
#include "interchange/Messages.h"
#include "platform/Disk.h"
#include "platform/ProgramDirectory.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <optional>

namespace ListCommand {

namespace {

// What the list shows of a title that is longer.
constexpr qsizetype titleShown = 1024;

struct Counted
{
    qint64 entries = 0;
    std::optional<QString> title;
};

// The entries of the catalogue at path, counted from its line ends alone (every even line is
// a link, by the same line-end rules as the reader's), and its title; nothing else is decoded
// or kept, so a catalogue of a million entries is counted in the time its bytes take to read.
Result<Counted> count(const QString& path)
{
    Counted counted;
    QFile file;
    if (Result<void> opened = CatalogueFile::openForReading(path, file); !opened)
        return Unexpected{std::move(opened).error()};
    constexpr qint64 pieceSize = 256 * 1024;
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    QByteArray title;
    qint64 lineEnds = 0;
    qint64 total = 0;
    bool inFirstLine = true;
    bool afterCR = false;
    char last = '\n';
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return Unexpected{file.errorString()};
        if (got == 0)
            break;
        total += got;
        if (total > CatalogueFile::maxFileSize)
            return Unexpected{
                QStringLiteral("it is larger than %1 GiB, more than any catalogue holds")
                    .arg(CatalogueFile::maxFileSize >> 30)};
        const char* data = buffer.constData();
        const char* end = data + got;
        // Every LF ends a line, and every CR that no LF follows.
        lineEnds += std::count(data, end, '\n');
        for (const char* cr = data;
             (cr = static_cast<const char*>(std::memchr(cr, '\r', std::size_t(end - cr)))); ++cr) {
            if (cr + 1 < end && cr[1] != '\n')
                ++lineEnds;
        }
        // A CR that ended the last piece is counted once the next piece shows what follows it.
        if (afterCR && data[0] != '\n')
            ++lineEnds;
        afterCR = end[-1] == '\r';
        if (inFirstLine) {
            const char* lineEnd = data;
            while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n')
                ++lineEnd;
            if (title.size() < titleShown + 1)
                title.append(data,
                             std::min<qsizetype>(lineEnd - data, titleShown + 1 - title.size()));
            inFirstLine = lineEnd == end;
        }
        last = end[-1];
    }
    if (afterCR)
        ++lineEnds;
    // Text after the last line end is one more line.
    const qint64 lines = lineEnds + (last != '\n' && last != '\r' ? 1 : 0);
    counted.entries = lines / 2;
    if (lines > 0) {
        QString shown = CatalogueFormat::decode(title.left(titleShown));
        if (title.size() > titleShown)
            shown += QStringLiteral("\u2026");
        counted.title = shown;
    }
    return counted;
}

} // namespace

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context)
{
    const QString folder = invocation.operands.isEmpty() ? context.programDirectory.path()
                                                         : invocation.operands.first();
    if (!Disk::status(folder).folder)
        return Zlmr::fail(context,
                          QStringLiteral("%1: no such folder").arg(Messages::path(folder)));
    if (!Disk::files(folder))
        return Zlmr::fail(
            context, QStringLiteral("%1: the folder cannot be read").arg(Messages::path(folder)));

    struct Row
    {
        QString name;
        QString entries;
        QString title;
    };
    QList<Row> rows;
    int status = Zlmr::Done;
    for (const QString& name : CatalogueFolder::catalogueNames(folder)) {
        const QString path = CatalogueFile::location(folder, name);
        const Result<Counted> counted = count(path);
        if (!counted) {
            status = Zlmr::fail(
                context, QStringLiteral("%1: %2").arg(Messages::path(path), counted.error()));
            continue;
        }
        rows.append({Messages::path(name), QString::number(counted->entries),
                     Messages::printable(counted->title.value_or(QString()))});
    }
    qsizetype nameWidth = 0;
    qsizetype countWidth = 0;
    for (const Row& row : rows) {
        nameWidth = std::max(nameWidth, row.name.size());
        countWidth = std::max(countWidth, row.entries.size());
    }
    for (const Row& row : rows) {
        context.out << row.name.leftJustified(nameWidth) << "  "
                    << row.entries.rightJustified(countWidth);
        if (!row.title.isEmpty())
            context.out << "  " << row.title;
        context.out << '\n';
    }
    return status;
}

} // namespace ListCommand
