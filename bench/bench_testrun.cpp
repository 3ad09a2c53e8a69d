// The link test run against loopback servers that send with TCP_NODELAY, driven through the
// window's Test command, and the same catalogue through zlmr check. The servers run on cores
// of their own: the second half of those the benchmark is given (taskset -c 2-5: the window
// on 2,3, the servers on 4,5). The cases:
// - 200 links on ten hosts, each answered after 50 ms: the run's wall time with the settings'
//   limits (the median of five runs) and one fetch at a time;
// - 1,000 links on 200 hosts, answered after 100 to 300 ms spread by row, 5% of them refused
//   and 1% never answered: the run's wall time and CPU time, and zlmr check's wall time;
// - 10,000 links on 1,000 hosts, each answered after 10 ms by servers that keep connections
//   open: the run's wall time against its floor (every place of the settings' limit busy all
//   the time), its CPU time, the connections it opened, and how late the servers' answers went
//   out;
// - 100,000 links on the same 1,000 hosts, the hosts taking turns row by row, so that a host's
//   connection waits while the other hosts are fetched: the same figures;
// - the longest time the window's event loop did not turn during any of the window's runs.
// "bench_testrun 10000" (or 100000, or 1000) runs that case alone in the window, as when
// profiling; "bench_testrun --serve DIR" starts the servers alone, writes the catalogues of the
// 10,000 and 100,000 links (and the same links as HTML pages, for other link checkers) into
// DIR, and serves until its standard input ends, for measuring other programs the same way.
#include "BenchSupport.h"
#include "LoopbackServers.h"
#include "ProgramRun.h"
#include "Settings.h"
#include "catalogue/OpenCatalogue.h"
#include "ui/main/NumberColumn.h"
#include "ui/main/frmZelmora.h"
#include "ui/main/test/LinkTestRun.h"
#include "ui/platform/Services.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>

namespace {

using Bench::AlwaysOnline;
using Bench::hostAddress;
using Bench::processCpuSeconds;
using Bench::ServerPool;

// What a link of the catalogue asks the server for.
struct Link
{
    int host = 1;
    // Answered after this long; -1 never answered, -2 refused (no server on its port).
    int delayMs = 0;
};

constexpr int refused = -2;
constexpr int never = -1;

// Each page's link its own ("/d10/42"), as a catalogue's are: a checker that asks once for
// each address it meets does all the work too.
QByteArray catalogueOf(const QList<Link>& links, const ServerPool& server)
{
    QByteArray catalogue = "Benchmark sites\r\n";
    int row = 0;
    for (const Link& link : links) {
        ++row;
        const int host = link.host;
        const QString name = hostAddress(host).toString();
        const QString address =
            link.delayMs == refused
                ? QStringLiteral("http://%1:%2/").arg(name).arg(server.refusedPorts[host - 1])
            : link.delayMs == never
                ? QStringLiteral("http://%1:%2/never").arg(name).arg(server.ports[host - 1])
                : QStringLiteral("http://%1:%2/d%3/%4")
                      .arg(name)
                      .arg(server.ports[host - 1])
                      .arg(link.delayMs)
                      .arg(row);
        catalogue += address.toLatin1() + "\r\nA site\r\n";
    }
    return catalogue;
}

struct Figures
{
    double seconds = 0;
    qint64 maxStallMs = 0;
    double cpuSeconds = 0;
    bool marksRight = false;
};

// Runs Test on the open catalogue; rows whose link gets an answer must end with "+", the others
// stay unmarked.
Figures timeRun(frmZelmora& window, const QList<Link>& links, ServerPool& server, bool watch)
{
    QEventLoop loop;
    QObject::connect(&window.testRun(), &LinkTestRun::finished, &loop, &QEventLoop::quit);

    Bench::StallMeter stalls;

    const double serverBefore = server.cpuSeconds();
    const double processBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    if (watch)
        stalls.start();
    window.findChild<QAction*>(QStringLiteral("mnuTest"))->trigger();
    if (window.testRun().isRunning())
        loop.exec();
    const qint64 longestStall = stalls.stop();

    Figures figures;
    figures.seconds = double(wall.nsecsElapsed()) / 1e9;
    // The process's time less the server thread's: the window's own.
    figures.cpuSeconds =
        (processCpuSeconds() - processBefore) - (server.cpuSeconds() - serverBefore);
    if (watch)
        figures.maxStallMs = longestStall;
    figures.marksRight = window.catalogue().links().entryCount() == links.size();
    for (int row = 0; row < links.size(); ++row) {
        const QString text = window.numberColumn().rowText(row);
        const bool answered = links[row].delayMs >= 0;
        figures.marksRight = figures.marksRight && text.endsWith(u'+') == answered &&
                             (answered || text == QString::number(row + 1));
    }
    return figures;
}

// Opens the catalogue of links in a window of its own and runs Test over it.
// watch: measure the longest stall of the event loop (a 1 ms timer, which costs time itself).
std::optional<Figures> windowRun(const QList<Link>& links, ServerPool& server, bool watch,
                                 void (*adjust)(LinkTestRun::Limits&) = nullptr)
{
    QTemporaryDir folder;
    if (!Bench::writeFile(folder.filePath(QStringLiteral("link.zlmr")), catalogueOf(links, server)))
        return std::nullopt;
    Services services = Bench::servicesIn(folder.path());
    services.connectionState = std::make_unique<AlwaysOnline>();
    frmZelmora window(std::move(services));
    window.show();
    // As a user finds it: shown, painted and idle.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    if (adjust) {
        LinkTestRun::Limits limits = window.testRun().limits();
        adjust(limits);
        window.testRun().setLimits(limits);
    }
    return timeRun(window, links, server, watch);
}

// Every place busy all the time: rounds of the parallel limit, each one answer long (whole
// rounds: the last one is as long as a full one). The hosts never limit it: they have room
// for more than the parallel limit.
double floorOf(qsizetype links, int delayMs)
{
    const int parallel = Settings::testRunParallel;
    const auto rounds = (links + parallel - 1) / parallel;
    return double(rounds * delayMs) / 1000.0;
}

// zlmr check over the catalogue of links: its wall time, or nothing when it did not report
// what the window finds.
std::optional<double> cliRun(const QList<Link>& links, ServerPool& server, const QString& summary)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.zlmr"));
    if (!Bench::writeFile(path, catalogueOf(links, server)))
        return std::nullopt;
    return Bench::timedCheck(QString::fromLocal8Bit(Bench::zlmrProgram(ZLMR_PROGRAM)), {path}, 1,
                             summary, 300'000);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // 200 links, 20 on each of ten hosts, host after host.
    QList<Link> small;
    for (int host = 1; host <= 10; ++host) {
        for (int link = 0; link < 20; ++link)
            small.append(Link{host, 50});
    }
    // 1,000 links, five on each of 200 hosts, the hosts taking turns.
    constexpr int manyHosts = 200;
    QList<Link> large;
    for (int row = 0; row < 1000; ++row) {
        // The ten that never answer lie on ten different hosts.
        const bool silent = row >= 50 && (row - 50) % 101 == 0;
        const int delay = row % 20 == 3 ? refused : silent ? never : 100 + (row * 7919) % 201;
        large.append(Link{row % manyHosts + 1, delay});
    }

    // 10,000 links, ten on each of 1,000 hosts, host after host.
    constexpr int hugeHosts = 1000;
    constexpr int hugeDelayMs = 10;
    QList<Link> huge;
    for (int row = 0; row < 10'000; ++row)
        huge.append(Link{row / 10 + 1, hugeDelayMs});
    // 100,000 links on the same hosts, taking turns.
    QList<Link> hundredThousand;
    for (int row = 0; row < 100'000; ++row)
        hundredThousand.append(Link{row % hugeHosts + 1, hugeDelayMs});

    if (app.arguments().contains(QLatin1String("--serve")))
        Bench::Cores::get().serveOnly();
    Bench::Cores::get().pinClient();
    std::fprintf(stderr, "bench_testrun: cores %s\n", qPrintable(Bench::Cores::get().describe()));
    // Two sockets a host, and the run's own.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    ServerPool fewHosts;
    ServerPool manyHostsPool;
    ServerPool hugePool;
    if (!fewHosts.listen(10, 5) || !manyHostsPool.listen(manyHosts, 8) ||
        !hugePool.listen(hugeHosts, 8, true)) {
        std::fprintf(stderr, "bench_testrun: cannot listen on 127.0.0.1 to %s\n",
                     qPrintable(hostAddress(hugeHosts).toString()));
        return 1;
    }

    int status = 0;
    const auto failed = [&](const char* what) {
        std::fprintf(stderr, "bench_testrun: %s\n", what);
        status = 1;
    };
    if (const qsizetype serve = app.arguments().indexOf(QLatin1String("--serve")); serve > 0) {
        const QString folder = app.arguments().value(serve + 1);
        for (const auto& [name, links] :
             {std::pair{"10000", &huge}, std::pair{"100000", &hundredThousand}}) {
            const QByteArray catalogue = catalogueOf(*links, hugePool);
            if (!Bench::writeFile(folder + QStringLiteral("/t%1.zlmr").arg(name), catalogue) ||
                !Bench::writeFile(folder + QStringLiteral("/t%1.html").arg(name),
                                  Bench::pageOf(catalogue)))
                return 1;
        }
        Bench::serveUntilInputEnds(app);
        return 0;
    }
    for (const auto& [name, links, pool] :
         {std::tuple{"10000", &huge, &hugePool}, std::tuple{"100000", &hundredThousand, &hugePool},
          std::tuple{"1000", &large, &manyHostsPool}}) {
        if (!app.arguments().contains(QLatin1String(name)))
            continue;
        const qint64 connectionsBefore = pool->connections();
        const std::optional<Figures> run = windowRun(*links, *pool, false);
        if (!run || !run->marksRight)
            return 1;
        std::printf("testrun_%s: %.3f s\ntestrun_cpu_%s: %.3f s\n", name, run->seconds, name,
                    run->cpuSeconds);
        std::printf("testrun_%s_floor: %.3f s\n", name, floorOf(links->size(), hugeDelayMs));
        std::printf("testrun_%s_connections: %lld\n", name,
                    static_cast<long long>(pool->connections() - connectionsBefore));
        std::printf("testrun_%s_server_lateness: %.3f ms\n", name, pool->meanLatenessMs());
        return 0;
    }
    // The short run five times: its median.
    std::optional<Figures> overlapped;
    std::vector<double> smallSeconds;
    for (int i = 0; i < 5; ++i) {
        const std::optional<Figures> run = windowRun(small, fewHosts, true);
        if (!run) {
            overlapped.reset();
            break;
        }
        smallSeconds.push_back(run->seconds);
        if (!overlapped) {
            overlapped = run;
        } else {
            overlapped->maxStallMs = std::max(overlapped->maxStallMs, run->maxStallMs);
            overlapped->marksRight = overlapped->marksRight && run->marksRight;
        }
    }
    if (overlapped)
        overlapped->seconds = Bench::median(smallSeconds);
    const std::optional<Figures> sequential = windowRun(small, fewHosts, true, [](auto& limits) {
        limits.parallel = 1;
        limits.perHost = 1;
    });
    // Once watched for stalls, once left alone for its time: the watching costs time itself.
    const std::optional<Figures> manyWatched = windowRun(large, manyHostsPool, true);
    const std::optional<Figures> many = windowRun(large, manyHostsPool, false);
    qint64 connectionsBefore = hugePool.connections();
    const std::optional<Figures> hugeRun = windowRun(huge, hugePool, false);
    const qint64 hugeConnections = hugePool.connections() - connectionsBefore;
    connectionsBefore = hugePool.connections();
    const std::optional<Figures> hundredThousandRun = windowRun(hundredThousand, hugePool, false);
    const qint64 hundredThousandConnections = hugePool.connections() - connectionsBefore;
    const std::optional<double> cli =
        cliRun(large, manyHostsPool,
               QStringLiteral("+ 940, - 0, not marked 60 (refused 50, no answer 10)"));

    if (overlapped && sequential && manyWatched && many) {
        std::printf("testrun_200: %.3f s\n", overlapped->seconds);
        std::printf("testrun_sequential_200: %.3f s\n", sequential->seconds);
        std::printf("testrun_1000_200hosts: %.3f s\n", many->seconds);
        std::printf("testrun_cpu_1000: %.3f s\n", many->cpuSeconds);
        std::printf("testrun_max_stall: %lld ms\n",
                    static_cast<long long>(std::max({overlapped->maxStallMs, sequential->maxStallMs,
                                                     manyWatched->maxStallMs})));
        if (!overlapped->marksRight || !sequential->marksRight || !manyWatched->marksRight ||
            !many->marksRight)
            failed("a row was marked wrongly");
    } else {
        failed("a catalogue could not be written");
    }
    if (hugeRun && hundredThousandRun) {
        std::printf("testrun_10000: %.3f s\n", hugeRun->seconds);
        std::printf("testrun_10000_floor: %.3f s\n", floorOf(huge.size(), hugeDelayMs));
        std::printf("testrun_cpu_10000: %.3f s\n", hugeRun->cpuSeconds);
        std::printf("testrun_10000_connections: %lld\n", static_cast<long long>(hugeConnections));
        std::printf("testrun_100000: %.3f s\n", hundredThousandRun->seconds);
        std::printf("testrun_100000_floor: %.3f s\n", floorOf(hundredThousand.size(), hugeDelayMs));
        std::printf("testrun_cpu_100000: %.3f s\n", hundredThousandRun->cpuSeconds);
        std::printf("testrun_100000_connections: %lld\n",
                    static_cast<long long>(hundredThousandConnections));
        // What the floors leave out: how late the servers' answers went out.
        std::printf("testrun_10000_server_lateness: %.3f ms\n", hugePool.meanLatenessMs());
        if (!hugeRun->marksRight || !hundredThousandRun->marksRight)
            failed("a row of the 10,000 or the 100,000 was marked wrongly");
    } else {
        failed("a catalogue could not be written");
    }
    if (cli)
        std::printf("cli_check_1000_200hosts: %.3f s\n", *cli);
    else
        failed("zlmr check did not run as the window does");
    return status;
}
