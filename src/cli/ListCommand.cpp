#include "cli/ListCommand.h"

#include "catalogue/CatalogueFile.h"
#include "cli/Messages.h"
#include "platform/ProgramDirectory.h"

#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace ListCommand {

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context)
{
    const QString folder = invocation.operands.isEmpty() ? context.programDirectory.path()
                                                         : invocation.operands.first();
    const QFileInfo info(folder);
    if (!info.isDir())
        return Zlmr::fail(context,
                          QStringLiteral("%1: no such folder").arg(Messages::printable(folder)));
    if (!info.isReadable())
        return Zlmr::fail(
            context,
            QStringLiteral("%1: the folder cannot be read").arg(Messages::printable(folder)));

    struct Row
    {
        QString name;
        QString entries;
        QString title;
    };
    QList<Row> rows;
    int status = Zlmr::Done;
    for (const QString& name : Zlmr::folderCatalogues(folder)) {
        const QString path = CatalogueFile::location(folder, name);
        const CatalogueFile::ReadResult read = CatalogueFile::read(path);
        if (!read.ok) {
            status = Zlmr::fail(
                context, QStringLiteral("%1: %2").arg(Messages::printable(path), read.error));
            continue;
        }
        rows.append({Messages::printable(name), QString::number(read.catalogue.links.size()),
                     Messages::printable(read.catalogue.title.value_or(QString()))});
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
