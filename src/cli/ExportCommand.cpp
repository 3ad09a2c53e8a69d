/*
 * Reads one catalogue and writes its links in another format, then reports how many entries went
 * out. The input is read and the output path checked before anything is written, and each failure
 * returns through Zlmr::fail with the path it concerns.
 */
#include "cli/ExportCommand.h"

#include "catalogue/CatalogueFile.h"
#include "cli/CatalogueExport.h"
#include "cli/Messages.h"

#include <QFileInfo>
#include <QTextStream>

namespace ExportCommand {

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context)
{
    const QString input = Zlmr::cataloguePath(context, invocation.operands.first());
    const QString output = invocation.value(QStringLiteral("output"));
    const QString shownInput = Messages::printable(input);
    const QString shownOutput = Messages::printable(output);
    // A name that find does not know, or none given, falls back to the first format in the table.
    const CatalogueExport::Format format = CatalogueExport::formats()
                                               .find(invocation.value(QStringLiteral("format")))
                                               .value_or(CatalogueExport::formats().first());

    const CatalogueFile::ReadResult read = CatalogueFile::read(input);
    if (!read.ok)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownInput, read.error));

    const QFileInfo outputInfo(output);
    if (outputInfo.isDir())
        return Zlmr::fail(context, QStringLiteral("%1: is a folder").arg(shownOutput));
    // exists() follows links and is false for one whose target is gone; isSymLink() makes such a
    // link need --force as well.
    if (outputInfo.exists() || outputInfo.isSymLink()) {
        // Canonical paths resolve links and "..", so the catalogue is recognised under another
        // name too, and --force does not override this.
        if (outputInfo.canonicalFilePath() == QFileInfo(input).canonicalFilePath())
            return Zlmr::fail(context,
                              QStringLiteral("%1: is the catalogue itself").arg(shownOutput));
        if (!invocation.has(QStringLiteral("force")))
            return Zlmr::fail(
                context,
                QStringLiteral("%1: the file exists; --force replaces it").arg(shownOutput));
    }

    const Catalogue& catalogue = read.catalogue;
    // Without a title of its own, "my.links.zlmr" is exported as "my.links".
    const QString title = catalogue.title.value_or(QFileInfo(input).completeBaseName());
    // Through the catalogues' own writer: a failed export leaves no half-written file, and
    // says why.
    const CatalogueFile::WriteResult written = CatalogueFile::write(
        output, CatalogueExport::write(format, title, catalogue.links, catalogue.descriptions));
    if (!written.ok)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownOutput, written.error));

    // Empty links are left out of the count: three links with one empty give "2 entries".
    qsizetype entries = 0;
    for (const QString& link : catalogue.links)
        entries += link.isEmpty() ? 0 : 1;
    context.out << shownOutput << ": " << entries << (entries == 1 ? " entry" : " entries")
                << " from " << shownInput << '\n';
    return Zlmr::Done;
}

} // namespace ExportCommand
