#include "cli/ExportCommand.h"

#include "catalogue/AddressRule.h"
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFormat.h"
#include "cli/CommandFiles.h"
#include "interchange/CatalogueExport.h"
#include "interchange/Messages.h"
#include "platform/Disk.h"
#include "platform/FileName.h"

#include <QFile>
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

    // The catalogue is looked at before anything is written, and then read piece by piece as
    // the export is made: neither is ever held whole. Standard input can be read only once, so
    // its bytes are kept (only they: every line is decoded as it is exported).
    Result<QByteArray> standardInput;
    if (input == u"-") {
        standardInput = CommandFiles::read(context, input);
        if (!standardInput)
            return Zlmr::fail(context,
                              QStringLiteral("%1: %2").arg(shownInput, standardInput.error()));
    } else {
        QFile file;
        if (const Result<void> opened = CatalogueFile::openForReading(input, file); !opened)
            return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownInput, opened.error()));
    }

    const QString exists = QStringLiteral("the file exists; --force replaces it");
    const Result<CommandFiles::Output> chosen =
        CommandFiles::output(output, invocation.has(QStringLiteral("force")), exists);
    if (!chosen)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownOutput, chosen.error()));
    const CommandFiles::Output& target = *chosen;
    // By the file, not its name: a hard link of the catalogue, or a symlink to it, is the
    // catalogue, which the export would put in the place of its own content.
    if (target.replace && input != u"-" && Disk::sameFile(output, input))
        return Zlmr::fail(context, QStringLiteral("%1: is the catalogue itself").arg(shownOutput));

    // A write in place goes through the catalogue twice (it measures first): what the first
    // pass found is told and counted, and every pass hands over the same bytes.
    int passes = 0;
    qsizetype entries = 0;
    qsizetype leftOut = 0;
    // How the last pass read the catalogue.
    Result<void> catalogueRead;
    const auto produce = [&](const CatalogueFormat::Writer::Sink& sink) {
        const bool first = passes++ == 0;
        // A terminal is shown the control characters of the catalogue, never sent them: a
        // title could otherwise move the cursor or rename the window. A file or a pipe gets
        // the values as they are.
        CatalogueExport::Writer writer(format, sink,
                                       target.standardOutput && context.outIsTerminal);
        // Line 1 is the title, even lines are links, odd lines from 3 on descriptions: a link
        // waits in `link` for its description.
        qint64 lines = 0;
        QString link;
        const auto exportEntry = [&](const QString& description) {
            if (link.isEmpty())
                return;
            const qint64 number = lines / 2;
            // Only what the window would open goes out: a browser or a page made from the
            // export would otherwise run a javascript: or file: link, or hand a mail program
            // its attachment.
            const Result<QUrl> check = AddressRule::check(link);
            if (!check) {
                if (first) {
                    context.err << shownInput << ':' << 2 * number << ": entry " << number << ' '
                                << Messages::printable(link) << " left out: " << check.error()
                                << '\n';
                    ++leftOut;
                }
                return;
            }
            // "www.x.ru" is a page to the window, but a path to a browser reading a bookmark
            // file or a page: those get the address the window opens.
            const bool schemeAdded =
                !link.trimmed().startsWith(check->scheme() + u':', Qt::CaseInsensitive);
            writer.entry(format != CatalogueExport::Format::Text && schemeAdded ? check->toString()
                                                                                : link,
                         description);
            if (first)
                ++entries;
        };
        const auto line = [&](QByteArrayView bytes) {
            ++lines;
            if (lines == 1) {
                writer.title(CatalogueFormat::decode(bytes));
            } else if (lines % 2 == 0) {
                link = CatalogueFormat::decode(bytes);
            } else {
                exportEntry(CatalogueFormat::decode(bytes));
                link.clear();
            }
        };
        if (input == u"-") {
            CatalogueFormat::LineSplitter splitter(line);
            splitter.feed(*standardInput);
            splitter.finish();
        } else if (Result<CatalogueFile::Stamp> read = CatalogueFile::readLines(input, line);
                   !read) {
            catalogueRead = Unexpected{std::move(read).error()};
            return;
        }
        // The file ends with a link line: that entry's description is empty.
        if (lines % 2 == 0 && lines > 0)
            exportEntry(QString());
        if (lines == 0)
            writer.title(input == u"-" ? QString()
                                       : QFileInfo(FileName::shown(input)).completeBaseName());
        writer.finish();
    };
    const Result<void> written = CommandFiles::write(context, target, produce, exists,
                                                     [&catalogueRead] { return catalogueRead; });
    if (!catalogueRead)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownInput, catalogueRead.error()));
    if (!written)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownOutput, written.error()));

    QTextStream& said = target.standardOutput ? context.err : context.out;
    said << (target.standardOutput ? QStringLiteral("(standard output)") : shownOutput) << ": "
         << entries << (entries == 1 ? " entry" : " entries") << " from " << shownInput;
    if (leftOut)
        said << "; " << leftOut << (leftOut == 1 ? " entry" : " entries") << " left out";
    said << '\n';
    return leftOut ? Zlmr::NotAll : Zlmr::Done;
}

} // namespace ExportCommand
