#pragma once

// What the benchmark programs share: medians, writing a catalogue into a scratch program
// folder, and the real desktop services pointed at that folder.
#include "ui/platform/Services.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace Bench {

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

// The wall time of `program check arguments`, or nothing when it did not end with status and
// a summary line that begins with summary (what it said then goes to stderr).
inline std::optional<double> timedCheck(const QString& program, const QStringList& arguments,
                                        int status, const QString& summary, int limitMs)
{
    QProcess zlmr;
    QElapsedTimer wall;
    wall.start();
    zlmr.start(program, QStringList{QStringLiteral("check")} + arguments);
    if (!zlmr.waitForFinished(limitMs))
        return std::nullopt;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const QString out = QString::fromUtf8(zlmr.readAllStandardOutput());
    if (zlmr.exitStatus() != QProcess::NormalExit || zlmr.exitCode() != status ||
        !out.contains(u'\n' + summary)) {
        std::fprintf(stderr, "%s: zlmr check said:\n%s%s",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(out.right(400)),
                     zlmr.readAllStandardError().constData());
        return std::nullopt;
    }
    return seconds;
}

} // namespace Bench
