#include "cli/ImportCommand.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFormat.h"
#include "cli/CatalogueImport.h"
#include "cli/ImportSource.h"
#include "cli/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace ImportCommand {

namespace {

using Messages::printable;

QString counted(qsizetype count, const char* one, const char* many)
{
    return QString::number(count) + u' ' + QLatin1String(count == 1 ? one : many);
}

// The one place that writes a catalogue file.
CatalogueFile::WriteResult writeCatalogue(const QString& path, const QString& title,
                                          const QStringList& links, const QStringList& descriptions)
{
    return CatalogueFile::write(path, CatalogueFormat::write(title, links, descriptions));
}

} // namespace

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context)
{
    const QString input = invocation.operands.first();
    const QString output = Zlmr::cataloguePath(context, invocation.value(QStringLiteral("output")));
    const bool replace = invocation.has(QStringLiteral("replace"));
    const QString shownInput = printable(input);
    const QString shownOutput = printable(output);

    const QFileInfo outputInfo(output);
    if (outputInfo.isDir())
        return Zlmr::fail(context, QStringLiteral("%1: is a folder").arg(shownOutput));
    if ((outputInfo.exists() || outputInfo.isSymLink()) && !invocation.has(QStringLiteral("force")))
        return Zlmr::fail(
            context,
            QStringLiteral("%1: the catalogue exists; --force replaces it").arg(shownOutput));

    // Only a regular file, as for catalogues: a pipe or a device would hang the import or fill
    // memory.
    QFile file;
    if (const auto error = CatalogueFile::openForReading(input, file))
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownInput, *error));
    const QByteArray bytes = file.read(CatalogueFile::maxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownInput, file.errorString()));
    if (bytes.size() > CatalogueFile::maxFileSize)
        return Zlmr::fail(context, QStringLiteral("%1: larger than 1 GiB").arg(shownInput));
    file.close();

    const ImportSource::Source source = ImportSource::read(bytes);
    if (!source.ok) {
        context.err << shownInput << ':' << source.errorLine << ": " << source.error << '\n';
        return Zlmr::Failed;
    }

    // The title: --title, else the file's own, else the file's name.
    QString title;
    QString titleFrom;
    if (invocation.has(QStringLiteral("title"))) {
        title = invocation.value(QStringLiteral("title"));
        titleFrom = QStringLiteral("zlmr: --title");
    } else if (!source.title.isEmpty()) {
        title = source.title;
        titleFrom = shownInput + u':' + QString::number(source.titleLine);
    } else {
        title = QFileInfo(input).completeBaseName();
        titleFrom = shownInput + QLatin1String(": the file's name");
    }
    const CatalogueImport::Prepared storedTitle = CatalogueImport::prepare(title, replace);
    if (storedTitle.unstorable) {
        context.err << titleFrom << ": the title " << printable(title) << " holds "
                    << Messages::character(*storedTitle.unstorable)
                    << ", which Windows-1251 cannot store; give --title, or --replace to store "
                       "such characters as \"?\"\n";
        return Zlmr::Failed;
    }

    const CatalogueImport::Result result = CatalogueImport::build(source.entries, replace);
    for (const CatalogueImport::Report& report : result.reports)
        context.err << shownInput << ':' << report.line << ": " << report.text << '\n';

    const CatalogueFile::WriteResult written =
        writeCatalogue(output, storedTitle.text, result.links, result.descriptions);
    if (!written.ok)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownOutput, written.error));

    QStringList summary{counted(result.links.size(), "entry", "entries") + QLatin1String(" from ") +
                        shownInput + QLatin1String(" (") + ImportSource::kindName(source.kind) +
                        u')'};
    if (result.duplicates)
        summary.append(counted(result.duplicates, "duplicate", "duplicates") +
                       QLatin1String(" left out"));
    if (result.leftOut)
        summary.append(counted(result.leftOut, "entry", "entries") + QLatin1String(" left out"));
    if (result.replaced)
        summary.append(counted(result.replaced, "entry", "entries") +
                       QLatin1String(" with \"?\" for characters outside Windows-1251"));
    context.out << shownOutput << ": " << summary.join(QLatin1String("; ")) << '\n';
    return result.leftOut ? Zlmr::NotAll : Zlmr::Done;
}

} // namespace ImportCommand
