// Reading, loading, saving and renumbering catalogues of 1,000 and 32,767 entries, with
// iconv's decoding of the same file as the floor. Prints "name_N: median unit" lines.
#include "BenchSupport.h"
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFormat.h"
#include "catalogue/OpenCatalogue.h"
#include "ui/main/frmZelmora.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// An odd count gives the median one true middle sample: with 15 rounds it is the eighth smallest
// time.
constexpr int rounds = 15;

// Builds a catalogue file in memory: one title line, then a link line and a description line for
// each entry, so 1,000 entries make 2,001 lines. Each line is encoded separately and ends in CR
// LF.
QByteArray generate(int entries)
{
    QStringList lines{QStringLiteral("Каталог для замеров")};
    for (int i = 0; i < entries; ++i) {
        lines.append(QStringLiteral("http://site%1.example.com/page/%1").arg(i));
        lines.append(QStringLiteral("Описание сайта номер %1 о всяком").arg(i));
    }
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += CatalogueFormat::encode(line) + "\r\n";
    return bytes;
}

// Median wall time of one call, in milliseconds.
double timeMs(const std::function<void()>& work)
{
    return Bench::medianMs(rounds, work);
}

// The process's peak resident set, in MiB.
double peakMiB()
{
    // The kernel keeps VmHWM as a high-water mark in kB that does not fall when memory is freed.
    // Dividing by 1024 gives MiB, so "VmHWM: 204800 kB" returns 200. The result is 0 when the file
    // or the line is absent.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void print(const char* name, int entries, double value, const char* unit)
{
    std::printf("%s_%d: %.2f %s\n", name, entries, value, unit);
    // Flushed at once, because the std::abort() in a later round would drop figures still sitting
    // in the stdio buffer.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QList<int> sizes{1000, 32767};
    for (int entries : sizes) {
        if (!Bench::writeFile(dir.filePath(QStringLiteral("c%1.zlmr").arg(entries)),
                              generate(entries)))
            return 1;
    }
    // An empty link.zlmr: the window starts with no entries.
    if (!Bench::writeFile(dir.filePath(QStringLiteral("link.zlmr")), QByteArray()))
        return 1;

    frmZelmora window(Bench::servicesIn(dir.path()));
    window.show();
    QCoreApplication::processEvents();

    // Memory first, before the timing rounds raise the peak.
    const double emptyPeak = peakMiB();
    QList<double> peaks;
    for (int entries : sizes) {
        window.catalogue().setFileName(QStringLiteral("c%1.zlmr").arg(entries));
        window.LoadFile();
        if (window.catalogue().links().entryCount() != entries)
            return 1;
        QCoreApplication::processEvents();
        peaks.append(peakMiB() - emptyPeak);
    }

    for (int i = 0; i < sizes.size(); ++i) {
        const int entries = sizes[i];
        const QString name = QStringLiteral("c%1.zlmr").arg(entries);
        const QString path = CatalogueFile::location(dir.path(), name);

        print("read", entries, timeMs([&] {
                  if (!CatalogueFile::read(path))
                      std::abort();
              }),
              "ms");
        window.catalogue().setFileName(name);
        print("load", entries, timeMs([&] {
                  window.LoadFile();
                  if (window.catalogue().links().entryCount() != entries)
                      std::abort();
                  // The view lays its rows out on the next turn of the event loop.
                  QCoreApplication::processEvents();
              }),
              "ms");
        print("save", entries, timeMs([&] {
                  if (!window.catalogue().save())
                      std::abort();
              }),
              "ms");
        print("renumber", entries, timeMs([&] {
                  window.Renumber();
                  QCoreApplication::processEvents();
              }),
              "ms");
        print("rss_delta", entries, peaks[i], "MiB");
        print("iconv", entries, timeMs([&] {
                  QProcess iconv;
                  iconv.setStandardInputFile(path);
                  iconv.setStandardOutputFile(QProcess::nullDevice());
                  iconv.start(QStringLiteral("iconv"),
                              {QStringLiteral("-f"), QStringLiteral("WINDOWS-1251"),
                               QStringLiteral("-t"), QStringLiteral("UTF-8")});
                  iconv.waitForFinished();
              }),
              "ms");
    }
    return 0;
}
