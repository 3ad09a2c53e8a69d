// The link test run against loopback servers that send with TCP_NODELAY, driven through the
// window's Test command, and the same catalogue through zlmr check:
// - 200 links on ten hosts, each answered after 50 ms: the run's wall time with the settings'
//   limits (the median of five runs) and one fetch at a time;
// - 1,000 links on 200 hosts, answered after 100 to 300 ms spread by row, 5% of them refused
//   and 1% never answered: the run's wall time and CPU time, and zlmr check's wall time;
// - 10,000 links on 1,000 hosts, each answered after 10 ms by servers that keep connections
//   open: the run's wall time against its floor (every place of the settings' limit busy all
//   the time), its CPU time, and how late the servers' answers went out;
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
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <queue>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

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

// A TCP socket bound to the host's address and a free port; -1 when it fails.
int boundSocket(int host, quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostAddress(host).toIPv4Address());
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Answers "GET /d<ms>" ms after the request came in, with a small page, and leaves
// "GET /never" hanging, on hosts first to last. It runs in a thread of its own, so its work
// never shows up as a stall of the window's event loop, and the window's stalls never delay
// it. Its sockets and its one timer share an epoll set with nothing else: each answer goes out
// within microseconds of its time, where a timer of an event loop that counts in milliseconds
// fires up to one late, time that would count against the client.
class DelayedServer
{
public:
    ~DelayedServer()
    {
        if (m_thread.joinable()) {
            const quint64 one = 1;
            if (::write(m_stop, &one, sizeof one) == sizeof one)
                m_thread.join();
            else
                m_thread.detach();
        }
        for (const int fd : m_listening)
            ::close(fd);
        for (const auto& [fd, connection] : m_connections)
            ::close(fd);
        for (const int fd : {m_epoll, m_timer, m_stop}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    // False when one of the addresses could not be listened on. keepAlive: connections stay
    // open after an answer, as HTTP/1.1 servers keep them; otherwise each answer closes its own.
    bool listen(int first, int last, bool keepAlive)
    {
        m_keepAlive = keepAlive;
        const QByteArray body =
            "<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>Hello</BODY></HTML>";
        m_answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                   QByteArray::number(body.size()) +
                   (keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body;
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        m_stop = eventfd(0, EFD_CLOEXEC);
        if (m_epoll < 0 || m_timer < 0 || m_stop < 0 || !watch(m_timer) || !watch(m_stop))
            return false;
        for (int host = first; host <= last; ++host) {
            quint16 port = 0;
            const int fd = boundSocket(host, port);
            if (fd < 0)
                return false;
            m_listening.insert(fd);
            if (::listen(fd, SOMAXCONN) != 0 || !watch(fd))
                return false;
            ports.append(port);
            // A port that was free a moment ago and is closed again: connecting is refused.
            const int closed = boundSocket(host, port);
            if (closed < 0)
                return false;
            ::close(closed);
            refusedPorts.append(port);
        }
        m_thread = std::thread([this] { run(); });
        return true;
    }

    // This thread's CPU time so far, in seconds.
    double cpuSeconds()
    {
        clockid_t clock{};
        timespec spent{};
        if (pthread_getcpuclockid(m_thread.native_handle(), &clock) != 0 ||
            clock_gettime(clock, &spent) != 0)
            return 0;
        return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
    }

    // The time from when answers were due to when they were sent, in all, and their number.
    qint64 lateNs() const { return m_lateNs.load(std::memory_order_relaxed); }
    qint64 answers() const { return m_answers.load(std::memory_order_relaxed); }

    QList<quint16> ports;
    QList<quint16> refusedPorts;

private:
    struct Connection
    {
        quint64 serial = 0;
        QByteArray buffer;
    };

    struct Due
    {
        qint64 atNs = 0;
        int fd = -1;
        quint64 serial = 0;
        bool operator>(const Due& other) const { return atNs > other.atNs; }
    };

    bool watch(int fd)
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        return epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) == 0;
    }

    void run()
    {
        epoll_event events[64];
        for (;;) {
            const int count = epoll_wait(m_epoll, events, int(std::size(events)), -1);
            if (count < 0 && errno != EINTR)
                return;
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == m_stop)
                    return;
                if (fd == m_timer)
                    answerDue();
                else if (m_listening.contains(fd))
                    accept(fd);
                else
                    read(fd);
            }
            arm();
        }
    }

    void accept(int listening)
    {
        for (;;) {
            const int fd = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (!watch(fd)) {
                ::close(fd);
                continue;
            }
            m_connections[fd] = Connection{++m_serial, {}};
        }
    }

    void read(int fd)
    {
        const auto found = m_connections.find(fd);
        if (found == m_connections.end())
            return;
        Connection& connection = found->second;
        char piece[4096];
        for (;;) {
            const ssize_t got = ::recv(fd, piece, sizeof piece, 0);
            if (got > 0) {
                connection.buffer.append(piece, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                break;
            // Closed by the client, or broken.
            drop(fd);
            return;
        }
        const qint64 now = monotonicNs();
        for (qsizetype end; (end = connection.buffer.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray head = connection.buffer.left(end);
            connection.buffer.remove(0, end + 4);
            const QByteArray path = head.split(' ').value(1);
            if (path.startsWith("/d"))
                m_due.push(Due{now + path.mid(2).toLongLong() * 1'000'000, fd, connection.serial});
        }
    }

    void answerDue()
    {
        quint64 expirations = 0;
        if (::read(m_timer, &expirations, sizeof expirations) < 0 && errno != EAGAIN)
            return;
        const qint64 now = monotonicNs();
        while (!m_due.empty() && m_due.top().atNs <= now) {
            const Due due = m_due.top();
            m_due.pop();
            const auto found = m_connections.find(due.fd);
            if (found == m_connections.end() || found->second.serial != due.serial)
                continue;
            // An answer this small goes out whole, or the connection is of no more use.
            const ssize_t sent =
                ::send(due.fd, m_answer.constData(), size_t(m_answer.size()), MSG_NOSIGNAL);
            m_lateNs.fetch_add(monotonicNs() - due.atNs, std::memory_order_relaxed);
            m_answers.fetch_add(1, std::memory_order_relaxed);
            if (sent != m_answer.size() || !m_keepAlive)
                drop(due.fd);
        }
    }

    // The timer set for the next answer due, or stopped when none is.
    void arm()
    {
        itimerspec when{};
        if (!m_due.empty()) {
            const qint64 at = std::max<qint64>(m_due.top().atNs, 1);
            when.it_value.tv_sec = at / 1'000'000'000;
            when.it_value.tv_nsec = at % 1'000'000'000;
        }
        timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &when, nullptr);
    }

    void drop(int fd)
    {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        m_connections.erase(fd);
    }

    int m_epoll = -1;
    int m_timer = -1;
    int m_stop = -1;
    std::unordered_set<int> m_listening;
    std::unordered_map<int, Connection> m_connections;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> m_due;
    quint64 m_serial = 0;
    bool m_keepAlive = false;
    // The one answer of every request for a page.
    QByteArray m_answer;
    std::atomic<qint64> m_lateNs = 0;
    std::atomic<qint64> m_answers = 0;
    std::thread m_thread;
};

// The hosts shared out among a few servers, each in its thread: one thread answering all the
// fetches of a run in turn would add its own queue to every answer.
class ServerPool
{
public:
    // Hosts 1 to hosts; false when one could not be listened on.
    bool listen(int hosts, int threads, bool keepAlive = false)
    {
        const int perThread = (hosts + threads - 1) / threads;
        for (int first = 1; first <= hosts; first += perThread) {
            const int last = std::min(hosts, first + perThread - 1);
            auto& server = m_servers.emplace_back(std::make_unique<DelayedServer>());
            if (!server->listen(first, last, keepAlive))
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
        for (const auto& server : m_servers)
            total += server->cpuSeconds();
        return total;
    }

    // How late the servers' answers went out, on average so far, in milliseconds.
    double meanLatenessMs() const
    {
        qint64 late = 0;
        qint64 answers = 0;
        for (const auto& server : m_servers) {
            late += server->lateNs();
            answers += server->answers();
        }
        return answers == 0 ? 0.0 : double(late) / double(answers) / 1e6;
    }

    QList<quint16> ports;
    QList<quint16> refusedPorts;

private:
    std::vector<std::unique_ptr<DelayedServer>> m_servers;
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
        // Whole rounds: the last one is as long as a full one.
        const auto rounds = qsizetype((huge.size() + parallel - 1) / parallel);
        const double floor = double(rounds * hugeDelayMs) / 1000.0;
        std::printf("testrun_10000: %.3f s\n", hugeRun->seconds);
        std::printf("testrun_10000_floor: %.3f s\n", floor);
        std::printf("testrun_cpu_10000: %.3f s\n", hugeRun->cpuSeconds);
        // What the floor leaves out: how late the servers' answers went out.
        std::printf("testrun_10000_server_lateness: %.3f ms\n", hugePool.meanLatenessMs());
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
