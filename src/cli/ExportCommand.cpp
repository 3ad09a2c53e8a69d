#include "cli/ExportCommand.h"

#include "catalogue/AddressRule.h"
#include "catalogue/CatalogueFile.h"
#include "cli/CommandFiles.h"
#include "interchange/CatalogueExport.h"
#include "interchange/Messages.h"
#include "platform/Disk.h"
#include "platform/FileName.h"

#include <QFileInfo>
#include <QTextStream>

namespace ExportCommand {

const NameTable<CatalogueExport::Format>& formats()
{
    using Format = CatalogueExport::Format;
    static const NameTable<Format> table{{Format::Html, "html"},
                                         {Format::Xbel, "xbel"},
                                         {Format::Markdown, "markdown"},
                                         {Format::Text, "text"}};
    return table;
}

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context)
{
    const QString input = Zlmr::cataloguePath(context, invocation.operands.first());
    const QString output = invocation.value(QStringLiteral("output"));
    const QString shownInput = Messages::path(CommandFiles::shownInput(input));
    const QString shownOutput = Messages::path(output);
    const CatalogueExport::Format format =
        formats().find(invocation.value(QStringLiteral("format"))).value_or(formats().first());

    const CatalogueFile::ReadResult read = CommandFiles::readCatalogue(context, input);
    if (!read.ok)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownInput, read.error));

    const QString exists = QStringLiteral("the file exists; --force replaces it");
    const CommandFiles::Output target =
        CommandFiles::output(output, invocation.has(QStringLiteral("force")), exists);
    if (!target.ok)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownOutput, target.error));
    // By the file, not its name: a hard link of the catalogue, or a symlink to it, is the
    // catalogue, which the export would put in the place of its own content.
    if (target.replace && input != u"-" && Disk::sameFile(output, input))
        return Zlmr::fail(context, QStringLiteral("%1: is the catalogue itself").arg(shownOutput));

    // Only what the window would open goes out: a browser or a page made from the export would
    // otherwise run a javascript: or file: link, or hand a mail program its attachment.
    const Catalogue& catalogue = read.catalogue;
    QStringList links;
    QStringList descriptions;
    qsizetype leftOut = 0;
    for (qsizetype i = 0; i < catalogue.links.size(); ++i) {
        const QString& link = catalogue.links[i];
        if (link.isEmpty())
            continue;
        const AddressRule::Check check = AddressRule::check(link);
        if (!check.url.isValid()) {
            context.err << shownInput << ':' << 2 * (i + 1) << ": entry " << i + 1 << ' '
                        << Messages::printable(link) << " left out: " << check.reason << '\n';
            ++leftOut;
            continue;
        }
        // "www.x.ru" is a page to the window, but a path to a browser reading a bookmark file or
        // a page: those get the address the window opens.
        const bool schemeAdded =
            !link.trimmed().startsWith(check.url.scheme() + u':', Qt::CaseInsensitive);
        links.append(format != CatalogueExport::Format::Text && schemeAdded ? check.url.toString()
                                                                            : link);
        descriptions.append(i < catalogue.descriptions.size() ? catalogue.descriptions[i]
                                                              : QString());
    }

    const QString title = catalogue.title.value_or(
        input == u"-" ? QString() : QFileInfo(FileName::shown(input)).completeBaseName());
    const QByteArray bytes = CatalogueExport::write(format, title, links, descriptions);
    const QString error = CommandFiles::write(
        context, target, [&bytes](const CatalogueFormat::Writer::Sink& sink) { sink(bytes); },
        exists);
    if (!error.isEmpty())
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownOutput, error));

    const qsizetype entries = links.size();
    QTextStream& said = target.standardOutput ? context.err : context.out;
    said << (target.standardOutput ? QStringLiteral("(standard output)") : shownOutput) << ": "
         << entries << (entries == 1 ? " entry" : " entries") << " from " << shownInput;
    if (leftOut)
        said << "; " << leftOut << (leftOut == 1 ? " entry" : " entries") << " left out";
    said << '\n';
    return leftOut ? Zlmr::NotAll : Zlmr::Done;
}

} // namespace ExportCommand
