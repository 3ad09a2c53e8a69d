#pragma once

// What the benchmark programs share: medians, writing a catalogue into a scratch program
// folder, and the real desktop services pointed at that folder.
#include "ui/platform/Services.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Bench {

// The cores the benchmark was given (taskset), split in two: the first half for the client
// (the window's thread, zlmr), the rest for the servers and relays it measures against, so
// that neither waits for the other's turn on a core. With a single core both share it.
class Cores
{
public:
    static Cores& get()
    {
        static Cores cores;
        return cores;
    }
    // The calling thread keeps to the client's cores; what it starts from now on (threads,
    // programs) too, unless they pin themselves elsewhere.
    void pinClient() const { pin(m_client); }
    // The calling thread keeps to the servers' cores.
    void pinServer() const { pin(m_servers); }
    // Serving alone, for a client run from outside on cores of its own: the servers take
    // every core given.
    void serveOnly() { m_servers = m_given; }
    // "2,3 for the client, 4,5 for the servers".
    QString describe() const
    {
        return QStringLiteral("%1 for the client, %2 for the servers")
            .arg(list(m_client), list(m_servers));
    }

private:
    Cores()
    {
        CPU_ZERO(&m_client);
        CPU_ZERO(&m_servers);
        CPU_ZERO(&m_given);
        cpu_set_t& given = m_given;
        if (sched_getaffinity(0, sizeof given, &given) != 0)
            return;
        std::vector<int> cores;
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &given))
                cores.push_back(core);
        }
        const std::size_t half = std::max<std::size_t>(1, cores.size() / 2);
        for (std::size_t i = 0; i < cores.size(); ++i)
            CPU_SET(cores[i], i < half || cores.size() == 1 ? &m_client : &m_servers);
        if (cores.size() == 1)
            m_servers = m_client;
    }
    static void pin(const cpu_set_t& cores)
    {
        if (CPU_COUNT(&cores) > 0)
            pthread_setaffinity_np(pthread_self(), sizeof cores, &cores);
    }
    static QString list(const cpu_set_t& cores)
    {
        QStringList named;
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &cores))
                named << QString::number(core);
        }
        return named.join(u',');
    }

    cpu_set_t m_given;
    cpu_set_t m_client;
    cpu_set_t m_servers;
};

// The CPU time of this process's ended children so far, in seconds.
inline double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median wall time of rounds calls of work, in milliseconds.
inline double medianMs(int rounds, const std::function<void()>& work)
{
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}

// Lets the event loop lay out and paint what the last step changed.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The longest the event loop stood still while it ran: the longest gap between the ticks of a
// 1 ms timer.
class StallMeter
{
public:
    StallMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker,
                         [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_ticker.start();
    }
    // The longest stall, in milliseconds, up to now.
    qint64 stop()
    {
        m_ticker.stop();
        if (!m_sinceTick.isValid())
            return 0;
        m_longest = std::max(m_longest, m_sinceTick.elapsed());
        return m_longest;
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A catalogue of entries entries of 123 bytes each with their line ends, 52 characters of
// link ("http://www.site0000042.example.com/path/to/page.html") and 67 of description; written
// in pieces. Its size in bytes, or -1 when it could not be written.
inline qint64 writeLargeCatalogue(const QString& path, int entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QByteArray piece = "Benchmark catalogue\r\n";
    for (int i = 0; i < entries; ++i) {
        piece += "http://www.site" + QByteArray::number(i).rightJustified(7, '0') +
                 ".example.com/path/to/page.html\r\n";
        piece += "A description of the site, long enough to be like a real one " +
                 QByteArray::number(i % 100000).rightJustified(5, '0') + "\r\n";
        if (piece.size() > 1 << 20) {
            if (file.write(piece) != piece.size())
                return -1;
            piece.clear();
        }
    }
    if (file.write(piece) != piece.size() || !file.flush())
        return -1;
    return file.size();
}

// A line of /proc/self/status such as VmRSS or VmHWM, in MiB (0 where there is none).
inline double statusMiB(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Starts the peak resident set (VmHWM) afresh from the current one.
inline bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

inline Services servicesIn(const QString& folder)
{
    Services services = Services::qt();
    // Its own state folder, which a save needs only where the folder takes no new file.
    services.programDirectory =
        std::make_unique<FixedProgramDirectory>(folder, folder + QStringLiteral("/.state"));
    return services;
}

struct CheckRun
{
    double seconds = 0;
    double cpuSeconds = 0;
};

// The links of a catalogue as a page of links, for link checkers that read HTML.
inline QByteArray pageOf(const QByteArray& catalogue)
{
    QByteArray html = "<!DOCTYPE html><html><head><title>Links</title></head><body>\n";
    const QList<QByteArray> lines = catalogue.split('\n');
    for (qsizetype i = 1; i < lines.size(); i += 2)
        html += "<a href=\"" + lines[i].trimmed() + "\">a site</a>\n";
    return html + "</body></html>\n";
}

// Serves (runs the event loop) until standard input ends, for measuring other programs
// against a benchmark's servers.
inline void serveUntilInputEnds(QCoreApplication& app)
{
    // The servers' threads run already; what they start from now on, and the event loop of a
    // server that lives in this thread, on every core given.
    Cores::get().serveOnly();
    Cores::get().pinServer();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    std::fprintf(stderr, "%s: cores %s; serving until standard input ends\n",
                 qPrintable(QCoreApplication::applicationName()),
                 qPrintable(Cores::get().describe()));
    app.exec();
}

// The wall time and CPU time of `program check arguments`, or nothing when it did not end with
// status and a summary line that begins with summary (what it said then goes to stderr).
inline std::optional<CheckRun> checkRun(const QString& program, const QStringList& arguments,
                                        int status, const QString& summary, int limitMs)
{
    QProcess zlmr;
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    zlmr.start(program, QStringList{QStringLiteral("check")} + arguments);
    if (!zlmr.waitForFinished(limitMs))
        return std::nullopt;
    CheckRun run;
    run.seconds = double(wall.nsecsElapsed()) / 1e9;
    run.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    const QString out = QString::fromUtf8(zlmr.readAllStandardOutput());
    if (zlmr.exitStatus() != QProcess::NormalExit || zlmr.exitCode() != status ||
        !out.contains(u'\n' + summary)) {
        std::fprintf(stderr, "%s: zlmr check said:\n%s%s",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(out.right(400)),
                     zlmr.readAllStandardError().constData());
        return std::nullopt;
    }
    return run;
}

// The wall time of `program check arguments`, as checkRun.
inline std::optional<double> timedCheck(const QString& program, const QStringList& arguments,
                                        int status, const QString& summary, int limitMs)
{
    const std::optional<CheckRun> run = checkRun(program, arguments, status, summary, limitMs);
    return run ? std::optional<double>(run->seconds) : std::nullopt;
}

} // namespace Bench
