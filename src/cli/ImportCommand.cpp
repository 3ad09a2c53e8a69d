#include "cli/ImportCommand.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFormat.h"
#include "cli/CommandFiles.h"
#include "cli/ProgressBar.h"
#include "interchange/CatalogueImport.h"
#include "interchange/ImportSource.h"
#include "interchange/Messages.h"
#include "interchange/TitleFetch.h"
#include "platform/ConnectionState.h"
#include "platform/Disk.h"
#include "platform/FileName.h"
#include "platform/InterruptSignal.h"
#include "platform/PageFetch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <map>
#include <optional>

namespace ImportCommand {

namespace {

using Messages::printable;

// Enough of a file's start to tell a bookmark file or XBEL from lines of text.
constexpr qint64 headSize = 64 * 1024;

QString counted(qsizetype count, const char* one, const char* many)
{
    return QString::number(count) + u' ' + QLatin1String(count == 1 ? one : many);
}

// What fetching the titles came to.
struct Titles
{
    qsizetype fetched = 0;
    qsizetype missing = 0;
    bool interrupted = false;
};

// The titles of the pages of the entries that came without a description, fetched in parallel
// within the limits of a link test, become their descriptions. Each entry left without one is
// told, with why, in the order of the source.
Titles fetchTitles(CatalogueImport::Builder& builder, bool strict, const QString& shownInput,
                   Zlmr::Context& context)
{
    Titles titles;
    const std::vector<qint32>& entries = builder.undescribed();
    if (entries.empty())
        return titles;
    QtConnectionState systemState;
    ConnectionState& connection = context.connectionState
                                      ? *context.connectionState
                                      : static_cast<ConnectionState&>(systemState);
    if (!connection.isOnline()) {
        context.err << "zlmr: the machine has no network connection: no titles fetched\n";
        titles.missing = qsizetype(entries.size());
        return titles;
    }

    QStringList links;
    links.reserve(qsizetype(entries.size()));
    for (const qint32 kept : entries)
        links.append(builder.linkOfEntry(kept));
    const int total = int(links.size());

    std::map<qint32, QString> descriptions;
    std::map<int, QString> failures;
    int done = 0;
    std::optional<ProgressBar> progress;
    if (context.errIsTerminal)
        progress.emplace(context.err);
    QElapsedTimer clock;
    clock.start();

    CurlPageFetch fetch;
    TitleFetch titleFetch(fetch);
    QEventLoop loop;
    QObject::connect(
        &titleFetch, &TitleFetch::fetched, &loop, [&](int index, const TitleFetch::Result& result) {
            ++done;
            if (result.title.isEmpty()) {
                failures.emplace(index, TitleFetch::reason(result));
                return;
            }
            const CatalogueImport::Prepared title = CatalogueImport::prepare(result.title, strict);
            if (title.unstorable) {
                failures.emplace(index, QStringLiteral("its title %1 holds %2, which "
                                                       "Windows-1251 cannot store (--strict)")
                                            .arg(Messages::printable(result.title),
                                                 Messages::character(*title.unstorable)));
                return;
            }
            descriptions.emplace(entries[std::size_t(index)], title.text);
        });
    QObject::connect(&titleFetch, &TitleFetch::finished, &loop, &QEventLoop::quit);
    // The elapsed time goes on while the fetches wait for slow servers.
    QTimer tick;
    if (progress) {
        QObject::connect(&tick, &QTimer::timeout, &loop,
                         [&] { progress->show(done, total, clock.elapsed()); });
        tick.start(200);
        progress->show(0, total, 0);
    }
    InterruptSignal interrupt;
    QObject::connect(&interrupt, &InterruptSignal::raised, &loop, [&] {
        titles.interrupted = true;
        titleFetch.stop();
        loop.quit();
    });
    titleFetch.start(links);
    loop.exec();
    tick.stop();
    if (progress)
        progress->clear();
    if (titles.interrupted)
        return titles;

    for (const auto& [index, why] : failures)
        context.err << shownInput << ':' << builder.lineOfEntry(entries[std::size_t(index)])
                    << ": no title for " << Messages::printable(links.at(index)) << ": " << why
                    << '\n';
    titles.fetched = qsizetype(descriptions.size());
    titles.missing = qsizetype(entries.size()) - titles.fetched;
    builder.describe(descriptions);
    return titles;
}

} // namespace

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context)
{
    const QString input = invocation.operands.first();
    const QString output = Zlmr::cataloguePath(context, invocation.value(QStringLiteral("output")));
    const bool strict = invocation.has(QStringLiteral("strict"));
    const QString shownInput = Messages::path(CommandFiles::shownInput(input));
    const QString shownOutput = Messages::path(output);
    const QString exists = QStringLiteral("the catalogue exists; --force replaces it");

    const Result<CommandFiles::Output> chosen =
        CommandFiles::output(output, invocation.has(QStringLiteral("force")), exists);
    if (!chosen)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownOutput, chosen.error()));
    const CommandFiles::Output& target = *chosen;
    // The file, by any of its names, is what is being read.
    if (target.replace && input != u"-" && Disk::sameFile(output, input))
        return Zlmr::fail(context,
                          QStringLiteral("%1: is the imported file itself").arg(shownOutput));

    // Problems are told as they are met, in the order of the source.
    CatalogueImport::Builder builder(strict, [&](const CatalogueImport::Report& report) {
        context.err << shownInput << ':' << report.line << ": " << report.text << '\n';
    });
    const ImportSource::Sink sink{
        [&builder](const ImportSource::Entry& entry) { builder.add(entry); },
        [&builder](int line, const QString& why) { builder.leaveOut(line, why); }};

    // A file of lines is gone through from the disk; anything else, and standard input, is read
    // whole.
    Result<ImportSource::Source, SourceError> imported;
    const Result<QByteArray> start =
        input == u"-" ? Result<QByteArray>() : CommandFiles::readStart(input, headSize);
    if (input != u"-" && !start)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownInput, start.error()));
    if (input != u"-" && ImportSource::isReadInLines(*start)) {
        CommandFiles::FileLines lines(input);
        imported = ImportSource::readLines(lines, sink);
    } else {
        const Result<QByteArray> read = CommandFiles::read(context, input);
        if (!read)
            return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownInput, read.error()));
        imported = ImportSource::read(*read, sink);
    }
    if (!imported) {
        const SourceError& error = imported.error();
        context.err << shownInput;
        if (error.line > 0)
            context.err << ':' << error.line;
        context.err << ": " << error.text << '\n';
        return Zlmr::Failed;
    }
    const ImportSource::Source& source = *imported;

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
        // As the name shows: one in Windows-1251 gives a title the code page can store.
        title = input != u"-"    ? QFileInfo(FileName::shown(input)).completeBaseName()
                : output != u"-" ? QFileInfo(FileName::shown(output)).completeBaseName()
                                 : QString();
        titleFrom = shownInput + QLatin1String(": the file's name");
    }
    const CatalogueImport::Prepared storedTitle = CatalogueImport::prepare(title, strict);
    if (storedTitle.unstorable) {
        context.err << titleFrom << ": the title " << printable(title) << " holds "
                    << Messages::character(*storedTitle.unstorable)
                    << ", which Windows-1251 cannot store; give --title, or leave out --strict "
                       "to store its nearest form\n";
        return Zlmr::Failed;
    }
    if (storedTitle.converted)
        context.err << titleFrom << ": the title " << printable(title)
                    << " kept for Windows-1251 as " << printable(storedTitle.text) << '\n';

    std::optional<Titles> titles;
    if (invocation.has(QStringLiteral("fetch-titles"))) {
        titles = fetchTitles(builder, strict, shownInput, context);
        if (titles->interrupted) {
            context.err << "zlmr: interrupted; nothing written\n";
            return Zlmr::Interrupted;
        }
    }

    const Result<void> written = CommandFiles::write(
        context, target,
        [&](const CatalogueFormat::Writer::Sink& sink) {
            sink(CatalogueFormat::encode(storedTitle.text));
            sink("\r\n");
            sink(builder.lines());
        },
        exists);
    if (!written)
        return Zlmr::fail(context, QStringLiteral("%1: %2").arg(shownOutput, written.error()));

    QString kind = ImportSource::kindName(source.kind);
    if (source.kind == ImportSource::Kind::Bookmarks || source.kind == ImportSource::Kind::Xbel)
        kind += QLatin1String(" in ") + source.charset;
    QStringList summary{counted(builder.entries(), "entry", "entries") + QLatin1String(" from ") +
                        shownInput + QLatin1String(" (") + kind + u')'};
    if (builder.duplicates())
        summary.append(counted(builder.duplicates(), "duplicate", "duplicates") +
                       QLatin1String(" left out"));
    if (builder.leftOut())
        summary.append(counted(builder.leftOut(), "entry", "entries") + QLatin1String(" left out"));
    if (builder.converted())
        summary.append(counted(builder.converted(), "entry", "entries") +
                       QLatin1String(" converted for Windows-1251"));
    if (titles) {
        summary.append(counted(titles->fetched, "title", "titles") + QLatin1String(" fetched"));
        if (titles->missing)
            summary.append(counted(titles->missing, "entry", "entries") +
                           QLatin1String(" without a title"));
    }
    // With the catalogue on standard output, the summary goes with the problems.
    QTextStream& said = target.standardOutput ? context.err : context.out;
    said << (target.standardOutput ? QStringLiteral("(standard output)") : shownOutput) << ": "
         << summary.join(QLatin1String("; ")) << '\n';
    return builder.leftOut() ? Zlmr::NotAll : Zlmr::Done;
}

} // namespace ImportCommand
