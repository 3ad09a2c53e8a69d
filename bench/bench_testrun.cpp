// The link test run against loopback servers that send with TCP_NODELAY, driven through the
// window's Test command, and the same catalogue through zlmr check:
// - 200 links on ten hosts, each answered after 50 ms: the run's wall time with the settings'
//   limits (the median of five runs) and one fetch at a time;
// - 1,000 links on 200 hosts, answered after 100 to 300 ms spread by row, 5% of them refused
//   and 1% never answered: the run's wall time and CPU time, and zlmr check's wall time;
// - 10,000 links on 1,000 hosts, each answered after 10 ms by servers that keep connections
//   open: the run's wall time against its floor (every place of the settings' limit busy all
//   the time) and its CPU time;
// - the longest time the window's event loop did not turn during any of the window's runs.
#include "BenchSupport.h"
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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>

namespace {

// What a link of the catalogue asks the server for.
struct Link
{
    int host = 1;
    // Answered after this long; -1 never answered, -2 refused (no server on its port).
    int delayMs = 0;
};

constexpr int refused = -2;
constexpr int never = -1;

// Host 1 is 127.0.0.1, host 256 127.0.1.0: all of 127/8 is local on Linux.
QHostAddress hostAddress(int host)
{
    return QHostAddress(quint32(0x7f000000 + host));
}

// Answers "GET /d<ms>" after ms with a small page, and leaves "GET /never" hanging, on
// hosts first to last. It lives in a thread of its own, so its work never shows
// up as a stall of the window's event loop, and the window's stalls never delay it.
class DelayedServer final : public QObject
{
public:
    // False when one of the addresses could not be listened on. keepAlive: connections stay
    // open after an answer, as HTTP/1.1 servers keep them; otherwise each answer closes its own.
    bool listen(int first, int last, bool keepAlive)
    {
        m_keepAlive = keepAlive;
        for (int host = first; host <= last; ++host) {
            const QHostAddress address = hostAddress(host);
            auto* server = new QTcpServer(this);
            if (!server->listen(address, 0))
                return false;
            connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
            ports.append(server->serverPort());
            // A port that was free a moment ago and is closed again: connecting is refused.
            QTcpServer closed;
            if (!closed.listen(address, 0))
                return false;
            refusedPorts.append(closed.serverPort());
        }
        return true;
    }

    // This thread's CPU time so far, in seconds.
    double cpuSeconds() const
    {
        timespec spent{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
    }

    QList<quint16> ports;
    QList<quint16> refusedPorts;

private:
    void accept(QTcpServer* server)
    {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            const QByteArray path = head.split(' ').value(1);
            if (!path.startsWith("/d"))
                continue;
            QTimer::singleShot(
                path.mid(2).toInt(), Qt::PreciseTimer, socket, [socket, keepAlive = m_keepAlive] {
                    static const QByteArray body =
                        "<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>Hello</BODY></HTML>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(body.size()) +
                                  (keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") +
                                  body);
                    if (!keepAlive)
                        socket->disconnectFromHost();
                });
        }
    }

    QHash<QTcpSocket*, QByteArray> m_buffers;
    bool m_keepAlive = false;
};

// The hosts shared out among a few servers, each in its thread: one thread answering all the
// fetches of a run in turn would add its own queue to every answer.
class ServerPool
{
public:
    ~ServerPool()
    {
        for (std::size_t i = 0; i < m_servers.size(); ++i) {
            QMetaObject::invokeMethod(m_servers[i], &QObject::deleteLater);
            m_threads[i]->quit();
            m_threads[i]->wait();
        }
    }

    // Hosts 1 to hosts; false when one could not be listened on.
    bool listen(int hosts, int threads, bool keepAlive = false)
    {
        const int perThread = (hosts + threads - 1) / threads;
        for (int first = 1; first <= hosts; first += perThread) {
            const int last = std::min(hosts, first + perThread - 1);
            auto thread = std::make_unique<QThread>();
            thread->start();
            auto* server = new DelayedServer;
            server->moveToThread(thread.get());
            bool listening = false;
            QMetaObject::invokeMethod(
                server, [&] { listening = server->listen(first, last, keepAlive); },
                Qt::BlockingQueuedConnection);
            m_servers.push_back(server);
            m_threads.push_back(std::move(thread));
            if (!listening)
                return false;
            ports += server->ports;
            refusedPorts += server->refusedPorts;
        }
        return true;
    }

    // The servers' threads' CPU time so far, in seconds.
    double cpuSeconds()
    {
        double total = 0;
        for (DelayedServer* server : m_servers) {
            double seconds = 0;
            QMetaObject::invokeMethod(
                server, [&] { seconds = server->cpuSeconds(); }, Qt::BlockingQueuedConnection);
            total += seconds;
        }
        return total;
    }

    QList<quint16> ports;
    QList<quint16> refusedPorts;

private:
    std::vector<DelayedServer*> m_servers;
    std::vector<std::unique_ptr<QThread>> m_threads;
};

class AlwaysOnline final : public ConnectionState
{
public:
    bool isOnline() override { return true; }
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QByteArray catalogueOf(const QList<Link>& links, const ServerPool& server)
{
    QByteArray catalogue = "Benchmark sites\r\n";
    for (const Link& link : links) {
        const int host = link.host;
        const QString name = hostAddress(host).toString();
        const QString address =
            link.delayMs == refused
                ? QStringLiteral("http://%1:%2/").arg(name).arg(server.refusedPorts[host - 1])
            : link.delayMs == never
                ? QStringLiteral("http://%1:%2/never").arg(name).arg(server.ports[host - 1])
                : QStringLiteral("http://%1:%2/d%3")
                      .arg(name)
                      .arg(server.ports[host - 1])
                      .arg(link.delayMs);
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

// zlmr check over the catalogue of links: its wall time, or nothing when it did not report
// what the window finds.
std::optional<double> cliRun(const QList<Link>& links, ServerPool& server, const QString& summary)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.zlmr"));
    if (!Bench::writeFile(path, catalogueOf(links, server)))
        return std::nullopt;
    return Bench::timedCheck(QStringLiteral(ZLMR_PROGRAM), {path}, 1, summary, 300'000);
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
    // "bench_testrun 10000" (or 1000) runs that case alone in the window, as when profiling.
    for (const auto& [name, links, pool] :
         {std::tuple{"10000", &huge, &hugePool}, std::tuple{"1000", &large, &manyHostsPool}}) {
        if (!app.arguments().contains(QLatin1String(name)))
            continue;
        const std::optional<Figures> run = windowRun(*links, *pool, false);
        if (!run || !run->marksRight)
            return 1;
        std::printf("testrun_%s: %.3f s\ntestrun_cpu_%s: %.3f s\n", name, run->seconds, name,
                    run->cpuSeconds);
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
    const std::optional<Figures> hugeRun = windowRun(huge, hugePool, false);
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
    if (hugeRun) {
        // Every place busy all the time: rounds of the parallel limit, each one answer long.
        const int parallel = Settings::testRunParallel;
        const double floor = double((huge.size() + parallel - 1) / parallel * hugeDelayMs) / 1000.0;
        std::printf("testrun_10000: %.3f s\n", hugeRun->seconds);
        std::printf("testrun_10000_floor: %.3f s\n", floor);
        std::printf("testrun_cpu_10000: %.3f s\n", hugeRun->cpuSeconds);
        if (!hugeRun->marksRight)
            failed("a row of the 10,000 was marked wrongly");
    } else {
        failed("a catalogue could not be written");
    }
    if (cli)
        std::printf("cli_check_1000_200hosts: %.3f s\n", *cli);
    else
        failed("zlmr check did not run as the window does");
    return status;
}
