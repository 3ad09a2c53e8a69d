#include "cli/CheckCommand.h"

#include "Settings.h"
#include "catalogue/CatalogueFile.h"
#include "check/CheckRun.h"
#include "check/RunSummary.h"
#include "cli/CheckReport.h"
#include "cli/CommandFiles.h"
#include "cli/FetchLogPrinter.h"
#include "cli/MovedLinks.h"
#include "cli/ProgressBar.h"
#include "cli/StatusList.h"
#include "interchange/Messages.h"
#include "platform/Disk.h"
#include "platform/InterruptSignal.h"
#include "platform/PageFetch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace CheckCommand {

namespace {

struct File
{
    QString path;
    QStringList links;
};

LinkChecker::Limits limitsOf(const CommandLine::Invocation& invocation)
{
    LinkChecker::Limits limits;
    if (invocation.has(QStringLiteral("parallel")))
        limits.parallel = invocation.value(QStringLiteral("parallel")).toInt();
    if (invocation.has(QStringLiteral("per-host")))
        limits.perHost = invocation.value(QStringLiteral("per-host")).toInt();
    if (invocation.has(QStringLiteral("timeout"))) {
        const double seconds = invocation.value(QStringLiteral("timeout")).toDouble();
        limits.timeoutMs = std::max(1, int(std::lround(seconds * 1000.0)));
        // A longer time-out is not cut short by the deadline.
        limits.deadlineMs = std::max(limits.deadlineMs, limits.timeoutMs);
    }
    // The parser has checked the list and the patterns.
    if (invocation.has(QStringLiteral("accept")))
        limits.acceptedStatuses = StatusList::parse(invocation.value(QStringLiteral("accept")))
                                      .value_or(QList<std::pair<int, int>>());
    for (const QString& pattern : invocation.values(QStringLiteral("exclude")))
        limits.excluded.append(QRegularExpression(pattern));
    limits.caFile = invocation.value(QStringLiteral("cacert"));
    return limits;
}

} // namespace

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context)
{
    const bool updateMoved = invocation.has(QStringLiteral("update-moved"));
    const bool dryRun = invocation.has(QStringLiteral("dry-run"));
    if (dryRun && !updateMoved)
        return Zlmr::fail(context, QStringLiteral("check: --dry-run goes with --update-moved"));
    if (updateMoved && invocation.operands.contains(QStringLiteral("-")))
        return Zlmr::fail(context,
                          QStringLiteral("check: --update-moved cannot rewrite standard input"));

    // Every catalogue is read before any link is tested: a file error stops the command before
    // it has begun.
    std::vector<File> files;
    bool readable = true;
    for (const QString& operand : invocation.operands) {
        const QString path = Zlmr::cataloguePath(context, operand);
        const Result<CatalogueFile::Contents> read = CommandFiles::readCatalogue(context, path);
        if (!read) {
            Zlmr::fail(context, QStringLiteral("%1: %2").arg(Messages::path(path), read.error()));
            readable = false;
            continue;
        }
        files.push_back(File{path, read->catalogue.links});
    }
    // A certificate file that cannot be read would fail every https link. Only a plain file
    // is taken: a named pipe or a device would hold the run before its first link.
    if (const QString ca = invocation.value(QStringLiteral("cacert")); !ca.isEmpty()) {
        QFile file;
        if (const Result<void> opened = Disk::openRegularFile(ca, file); !opened) {
            Zlmr::fail(
                context,
                QStringLiteral("--cacert %1: %2").arg(Messages::printable(ca), opened.error()));
            readable = false;
        }
    }
    if (!readable)
        return Zlmr::Failed;

    // All entries of all catalogues make one run: the limits hold across them.
    struct Row
    {
        int file;
        int entry;
    };
    std::vector<Row> rows;
    for (int f = 0; f < int(files.size()); ++f) {
        for (int e = 0; e < int(files[std::size_t(f)].links.size()); ++e)
            rows.push_back(Row{f, e});
    }
    const int total = int(rows.size());
    const auto linkOf = [&](int row) {
        const Row& r = rows[std::size_t(row)];
        return files[std::size_t(r.file)].links.at(r.entry);
    };

    CheckReport report(CheckReport::formats()
                           .find(invocation.value(QStringLiteral("format")))
                           .value_or(CheckReport::formats().first()),
                       int(files.size()), context.out, context.err);
    std::optional<ProgressBar> progress;
    if (context.errIsTerminal)
        progress.emplace(context.err, context.errErasesLines);
    RunSummary summary;
    summary.start(total);
    QElapsedTimer clock;
    clock.start();

    // Entries are printed in their order as soon as they and all before them are done; only
    // those that finished early wait here.
    std::map<int, CheckOutcome> early;
    // The rows found moved for good, and where to.
    std::map<int, QString> moved;
    int printed = 0;
    int currentFile = -1;
    // Each catalogue begins before its entries, one without entries too.
    const auto reachFile = [&](int file) {
        while (currentFile < file) {
            const File& next = files[std::size_t(++currentFile)];
            report.beginFile(next.path, int(next.links.size()));
        }
    };
    const auto printDue = [&] {
        bool any = false;
        for (auto next = early.find(printed); next != early.end(); next = early.find(printed)) {
            if (!any && progress)
                progress->clear();
            any = true;
            const Row& r = rows[std::size_t(printed)];
            reachFile(r.file);
            report.entry(r.entry + 1, linkOf(printed), next->second);
            early.erase(next);
            ++printed;
        }
        if (any)
            context.out.flush();
        if (progress && (any || printed < total))
            progress->show(summary.done(), total, clock.elapsed());
    };

    // Before the fetch, so that it still tells what ends with the fetch.
    std::optional<FetchLogPrinter> fetchLog;
    if (invocation.has(QStringLiteral("verbose")))
        fetchLog.emplace(context.err, progress ? &*progress : nullptr);
    CurlPageFetch fetch;
    CheckRun checker(fetch);
    checker.setLimits(limitsOf(invocation));
    checker.setHistory(context.history);
    // The archive is asked within the same time-out as the pages.
    if (invocation.has(QStringLiteral("timeout"))) {
        ArchiveLookup::Limits archiveLimits;
        archiveLimits.timeoutMs = checker.limits().timeoutMs;
        archiveLimits.deadlineMs = std::max(archiveLimits.deadlineMs, archiveLimits.timeoutMs);
        checker.setArchiveLimits(archiveLimits);
    }
    if (invocation.has(QStringLiteral("archive-service"))) {
        checker.setArchive(true);
        checker.setArchiveService(invocation.value(QStringLiteral("archive-service")));
    } else if (invocation.has(QStringLiteral("archive"))) {
        checker.setArchive(true);
    }
    if (invocation.has(QStringLiteral("skip-recent")))
        checker.setSkipRecent(
            qint64(invocation.value(QStringLiteral("skip-recent")).toDouble() * 86'400'000.0));
    QEventLoop loop;
    // Said at once, above the entries still to come; the run goes on without the history.
    QObject::connect(&checker, &CheckRun::historyProblem, &loop, [&](const QString& text) {
        if (progress)
            progress->clear();
        context.err << "zlmr: " << Messages::printable(text) << '\n';
        context.err.flush();
    });
    QObject::connect(&checker, &CheckRun::checked, &loop,
                     [&](int row, const CheckOutcome& outcome) {
                         summary.add(outcome);
                         if (outcome.moved)
                             moved.emplace(row, outcome.finalAddress);
                         // A dead link is printed with what the archive said of it.
                         if (checker.willArchive(outcome))
                             return;
                         early.emplace(row, outcome);
                         printDue();
                     });
    QObject::connect(&checker, &CheckRun::archived, &loop,
                     [&](int row, const CheckOutcome& outcome) {
                         early.insert_or_assign(row, outcome);
                         printDue();
                     });
    QObject::connect(&checker, &CheckRun::finished, &loop, &QEventLoop::quit);
    // The elapsed time goes on while every fetch in flight waits for a slow server.
    QTimer tick;
    if (progress) {
        QObject::connect(&tick, &QTimer::timeout, &loop,
                         [&] { progress->show(summary.done(), total, clock.elapsed()); });
        tick.start(200);
        progress->show(0, total, 0);
    }

    // Ctrl+C stops the fetches; what was found by then is told, and the status says so.
    bool interrupted = false;
    InterruptSignal interrupt;
    QObject::connect(&interrupt, &InterruptSignal::raised, &loop, [&] {
        interrupted = true;
        checker.stop();
    });

    checker.start(total, linkOf);
    if (checker.isRunning())
        loop.exec();
    tick.stop();
    if (progress)
        progress->clear();
    // Entries that ended after one that never began are told too, in their order.
    for (const auto& [row, outcome] : early) {
        const Row& r = rows[std::size_t(row)];
        reachFile(r.file);
        report.entry(r.entry + 1, linkOf(row), outcome);
    }
    reachFile(int(files.size()) - 1);
    report.finish(summary, clock.elapsed());
    if (interrupted) {
        context.err << "zlmr: interrupted\n";
        if (updateMoved)
            context.err << "zlmr: no moved link was updated\n";
        return Zlmr::Interrupted;
    }
    const int status = summary.allAlive() ? Zlmr::Done : Zlmr::NotAll;
    if (!updateMoved)
        return status;
    // Told where the results went: with the entries in text, apart from them otherwise.
    MovedLinks::Moves moves;
    std::vector<std::size_t> movesOf;
    for (const File& file : files) {
        const auto same = std::find_if(moves.begin(), moves.end(),
                                       [&file](const auto& m) { return m.first == file.path; });
        movesOf.push_back(std::size_t(same - moves.begin()));
        if (same == moves.end())
            moves.emplace_back(file.path, std::vector<MovedLinks::Move>());
    }
    for (const auto& [row, to] : moved) {
        const Row& r = rows[std::size_t(row)];
        moves[movesOf[std::size_t(r.file)]].second.push_back(
            MovedLinks::Move{r.entry, linkOf(row), to});
    }
    const bool text = invocation.value(QStringLiteral("format")).isEmpty() ||
                      invocation.value(QStringLiteral("format")) == u"text";
    const int updated =
        MovedLinks::update(context, text ? context.out : context.err, moves, dryRun);
    return updated == Zlmr::Done ? status : updated;
}

} // namespace CheckCommand
