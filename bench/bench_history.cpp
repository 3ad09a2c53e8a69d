// The history of the links at the size a user's reaches, and what keeping it costs a run:
// - 100,000 links on 1,000 hosts, each answered after 10 ms by loopback servers that keep
//   connections open, tested through the window's Test with the history kept and without it:
//   the wall and CPU time of each, the median of five runs of each taken by turns (the one
//   first, then the other), the history holding the catalogue's links already from an
//   earlier run, as it does from the second run on;
// - the same catalogue through zlmr check, and zlmr check --skip-recent 1 right after it,
//   when every link was found alive a moment ago: the wall and CPU time of each;
// - what recording the 100,000 links costs by itself, on the run's thread and in all, apart
//   from the fetches (the median of five runs);
// - a history of 1,000,000 links written as runs write it, a tenth of them failing, and a
//   second run over the same links: the database's size on disk after each, and the time.
// "bench_history 100000", "cli" or "size" runs that part alone.
#include "BenchSupport.h"
#include "LoopbackServers.h"
#include "Settings.h"
#include "catalogue/OpenCatalogue.h"
#include "check/RunHistory.h"
#include "platform/LinkHistory.h"
#include "ui/main/frmZelmora.h"
#include "ui/main/test/LinkTestRun.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <optional>

extern char** environ;

namespace {

using Bench::hostAddress;
using Bench::processCpuSeconds;
using Bench::ServerPool;

constexpr int runLinks = 100'000;
constexpr int runHosts = 1'000;
constexpr int delayMs = 10;
constexpr int historyLinks = 1'000'000;

struct Figures
{
    double seconds = 0;
    double cpuSeconds = 0;
    // Of that, the window's own thread's: the rest is the history's writer.
    double windowThreadSeconds = 0;
};

double threadCpuSeconds()
{
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

// 100 links on each host, host after host, each a page of its own.
QByteArray catalogueOf(const ServerPool& server)
{
    QByteArray catalogue = "Benchmark sites\r\n";
    for (int row = 0; row < runLinks; ++row) {
        const int host = row / (runLinks / runHosts) + 1;
        catalogue += QStringLiteral("http://%1:%2/d%3/page%4.html\r\nA site\r\n")
                         .arg(hostAddress(host).toString())
                         .arg(server.ports[host - 1])
                         .arg(delayMs)
                         .arg(row)
                         .toLatin1();
    }
    return catalogue;
}

// Test over the window's catalogue; nothing when a row did not end with "+".
std::optional<Figures> windowRun(frmZelmora& window, ServerPool& server)
{
    QEventLoop loop;
    QObject::connect(&window.testRun(), &LinkTestRun::finished, &loop, &QEventLoop::quit);
    const double serverBefore = server.cpuSeconds();
    const double processBefore = processCpuSeconds();
    const double threadBefore = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    window.findChild<QAction*>(QStringLiteral("mnuTest"))->trigger();
    if (window.testRun().isRunning())
        loop.exec();
    Figures figures;
    figures.seconds = double(wall.nsecsElapsed()) / 1e9;
    figures.cpuSeconds =
        (processCpuSeconds() - processBefore) - (server.cpuSeconds() - serverBefore);
    figures.windowThreadSeconds = threadCpuSeconds() - threadBefore;
    if (!window.testRun().summary().startsWith(
            QStringLiteral("+ %1, - 0, not marked 0").arg(runLinks)))
        return std::nullopt;
    return figures;
}

// zlmr check arguments, its output thrown away: its wall and CPU time, or nothing when it did
// not end with status 0.
std::optional<Figures> cliRun(const QString& program, const QStringList& arguments)
{
    QList<QByteArray> bytes{QFile::encodeName(program), "check"};
    for (const QString& argument : arguments)
        bytes.append(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_history: zlmr check ended with %d\n", WEXITSTATUS(status));
        return std::nullopt;
    }
    Figures figures;
    figures.seconds = double(wall.nsecsElapsed()) / 1e9;
    figures.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return figures;
}

// The database and its log files together.
qint64 historyBytes(const QString& database)
{
    qint64 bytes = 0;
    for (const char* suffix : {"", "-wal", "-shm"})
        bytes += QFileInfo(database + QLatin1String(suffix)).size();
    return bytes;
}

// Links as long as real ones, by turns short and long: 68 characters on average.
QString historyLink(int i)
{
    const QString number = QString::number(i).rightJustified(7, u'0');
    if (i % 2 == 0)
        return QStringLiteral("http://www.site%1.example.com/path/to/page.html").arg(number);
    return QStringLiteral("https://www.site%1.example.com/articles/2019/05/some-article-title-"
                          "%1.html")
        .arg(number);
}

// A run over every link as a run records them: its time.
double recordRun(LinkHistory& history)
{
    QElapsedTimer clock;
    clock.start();
    RunHistory run(&history);
    run.begin();
    for (int i = 0; i < historyLinks; ++i) {
        CheckOutcome outcome;
        if (i % 10 == 7) {
            outcome = CheckOutcome::failed(CheckOutcome::Failure::ConnectionRefused);
        } else {
            outcome.arrived = true;
            outcome.httpStatus = 200;
        }
        run.record(historyLink(i), outcome);
    }
    run.end();
    return double(clock.nsecsElapsed()) / 1e9;
}

// What the history itself costs a run of 100,000 links, apart from the fetches whose time
// varies so much more on a shared machine: the links of the window's run recorded as it
// records them, into a history that holds them from an earlier run, on the calling thread and
// on the writer's.
int historyCost()
{
    QTemporaryDir folder;
    SqliteLinkHistory history(folder.filePath(SqliteLinkHistory::fileName()),
                              Settings::historyWaitMs);
    QStringList links;
    for (int row = 0; row < runLinks; ++row)
        links << QStringLiteral("http://127.0.0.%1:40000/d%2/page%3.html")
                     .arg(row / (runLinks / runHosts) + 1)
                     .arg(delayMs)
                     .arg(row);
    const auto run = [&] {
        RunHistory recorder(&history);
        recorder.begin();
        for (const QString& link : std::as_const(links)) {
            CheckOutcome outcome;
            outcome.arrived = true;
            outcome.httpStatus = 200;
            recorder.record(link, outcome);
        }
        recorder.end();
    };
    run();
    std::vector<double> caller;
    std::vector<double> all;
    for (int i = 0; i < 5; ++i) {
        const double threadBefore = threadCpuSeconds();
        const double processBefore = processCpuSeconds();
        run();
        caller.push_back(threadCpuSeconds() - threadBefore);
        all.push_back(processCpuSeconds() - processBefore);
    }
    std::printf("history_cpu_100000_run_thread: %.3f s\n", Bench::median(caller));
    std::printf("history_cpu_100000_all_threads: %.3f s\n", Bench::median(all));
    return 0;
}

int historySize()
{
    QTemporaryDir folder;
    const QString database = folder.filePath(SqliteLinkHistory::fileName());
    SqliteLinkHistory history(database, Settings::historyCliWaitMs);
    qint64 chars = 0;
    for (int i = 0; i < 2; ++i)
        chars += historyLink(i).size();
    const double first = recordRun(history);
    const qint64 firstBytes = historyBytes(database);
    const double second = recordRun(history);
    const qint64 secondBytes = historyBytes(database);
    if (history.find(historyLink(historyLinks - 3))
            .value_or(std::nullopt)
            .value_or(LinkHistory::Record())
            .failedRuns != 2) {
        std::fprintf(stderr, "bench_history: the history did not keep what the runs found\n");
        return 1;
    }
    std::printf("history_1000000_link_chars: %.1f chars\n", double(chars) / 2);
    std::printf("history_1000000_first_run: %.3f s\n", first);
    std::printf("history_1000000_size: %.1f MB\n", double(firstBytes) / 1e6);
    std::printf("history_1000000_second_run: %.3f s\n", second);
    std::printf("history_1000000_size_after_second_run: %.1f MB\n", double(secondBytes) / 1e6);
    std::printf("history_1000000_size_limit: 150.0 MB\n");
    return 0;
}

int windowRuns(ServerPool& server)
{
    QTemporaryDir folder;
    if (!Bench::writeFile(folder.filePath(QStringLiteral("link.zlmr")), catalogueOf(server)))
        return 1;
    Services services = Bench::servicesIn(folder.path());
    services.connectionState = std::make_unique<Bench::AlwaysOnline>();
    frmZelmora window(std::move(services));
    window.show();
    Bench::settle();
    const QString database = folder.filePath(SqliteLinkHistory::fileName());
    const auto keep = [&](bool kept) {
        window.testRun().setHistory(
            kept ? std::make_unique<SqliteLinkHistory>(database, Settings::historyWaitMs)
                 : nullptr);
    };
    // The first run fills the history, as a user's earlier runs did.
    keep(true);
    if (!windowRun(window, server))
        return 1;
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    std::vector<double> windowThread[2];
    for (int round = 0; round < 5; ++round) {
        for (const bool kept : {round % 2 == 1, round % 2 == 0}) {
            keep(kept);
            const std::optional<Figures> run = windowRun(window, server);
            if (!run) {
                std::fprintf(stderr, "bench_history: a row was not marked \"+\"\n");
                return 1;
            }
            wall[kept].push_back(run->seconds);
            cpu[kept].push_back(run->cpuSeconds);
            windowThread[kept].push_back(run->windowThreadSeconds);
            // Each run as it went, for the spread behind the medians.
            std::fprintf(stderr, "bench_history: %s: %.3f s, %.3f s CPU (%.3f s the window's)\n",
                         kept ? "with the history" : "without", run->seconds, run->cpuSeconds,
                         run->windowThreadSeconds);
        }
    }
    const double wallOff = Bench::median(wall[0]);
    const double wallOn = Bench::median(wall[1]);
    const double cpuOff = Bench::median(cpu[0]);
    const double cpuOn = Bench::median(cpu[1]);
    std::printf("testrun_100000_no_history: %.3f s\n", wallOff);
    std::printf("testrun_100000_history: %.3f s\n", wallOn);
    std::printf("testrun_100000_history_extra: %.1f %%\n", (wallOn / wallOff - 1) * 100);
    std::printf("testrun_cpu_100000_no_history: %.3f s\n", cpuOff);
    std::printf("testrun_cpu_100000_history: %.3f s\n", cpuOn);
    std::printf("testrun_cpu_100000_history_extra: %.1f %%\n", (cpuOn / cpuOff - 1) * 100);
    // Where the CPU time went: the window's thread, and the others (with the history, its
    // writer).
    std::vector<double> others[2];
    for (const bool kept : {false, true}) {
        for (std::size_t i = 0; i < cpu[kept].size(); ++i)
            others[kept].push_back(cpu[kept][i] - windowThread[kept][i]);
    }
    std::printf("testrun_cpu_100000_window_thread_no_history: %.3f s\n",
                Bench::median(windowThread[0]));
    std::printf("testrun_cpu_100000_window_thread_history: %.3f s\n",
                Bench::median(windowThread[1]));
    std::printf("testrun_cpu_100000_other_threads_no_history: %.3f s\n", Bench::median(others[0]));
    std::printf("testrun_cpu_100000_other_threads_history: %.3f s\n", Bench::median(others[1]));
    std::printf("testrun_100000_history_size: %.1f MB\n", double(historyBytes(database)) / 1e6);
    return 0;
}

int cliRuns(ServerPool& server)
{
    QTemporaryDir folder;
    const QString catalogue = folder.filePath(QStringLiteral("bench.zlmr"));
    if (!Bench::writeFile(catalogue, catalogueOf(server)))
        return 1;
    // A portable copy of its own, whose history lies beside it in the scratch folder.
    const QString program = folder.filePath(QStringLiteral("zlmr"));
    if (::link(ZLMR_PROGRAM, QFile::encodeName(program).constData()) != 0 &&
        !QFile::copy(QStringLiteral(ZLMR_PROGRAM), program))
        return 1;
    const std::optional<Figures> full = cliRun(program, {catalogue});
    const std::optional<Figures> skipping = cliRun(program, {catalogue, "--skip-recent", "1"});
    if (!full || !skipping)
        return 1;
    std::printf("cli_check_100000: %.3f s\n", full->seconds);
    std::printf("cli_check_cpu_100000: %.3f s\n", full->cpuSeconds);
    std::printf("cli_check_100000_skip_recent: %.3f s\n", skipping->seconds);
    std::printf("cli_check_cpu_100000_skip_recent: %.3f s\n", skipping->cpuSeconds);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList parts = app.arguments().mid(1);
    const auto wanted = [&parts](const char* part) {
        return parts.isEmpty() || parts.contains(QLatin1String(part));
    };

    int status = 0;
    if (wanted("size")) {
        status |= historyCost();
        status |= historySize();
    }
    if (wanted("100000") || wanted("cli")) {
        // Two sockets a host, and the run's own.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }
        ServerPool server;
        if (!server.listen(runHosts, 8, true)) {
            std::fprintf(stderr, "bench_history: cannot listen on 127.0.0.1 to %s\n",
                         qPrintable(hostAddress(runHosts).toString()));
            return 1;
        }
        if (wanted("100000"))
            status |= windowRuns(server);
        if (wanted("cli"))
            status |= cliRuns(server);
    }
    return status;
}
