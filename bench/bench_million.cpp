// A catalogue of 1,000,000 entries of 123 bytes each in the window: the memory it holds once
// open, and what saving it costs in time and in memory above that.
#include "BenchSupport.h"
#include "catalogue/OpenCatalogue.h"
#include "ui/main/frmZelmora.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int entries = 1'000'000;

// 52 characters of link and 67 of description: 123 bytes with their line ends.
bool writeCatalogue(const QString& path, qint64& size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece = "Benchmark catalogue\r\n";
    for (int i = 0; i < entries; ++i) {
        piece += "http://www.site" + QByteArray::number(i).rightJustified(7, '0') +
                 ".example.com/path/to/page.html\r\n";
        piece += "A description of the site, long enough to be like a real one " +
                 QByteArray::number(i % 100000).rightJustified(5, '0') + "\r\n";
        if (piece.size() > 1 << 20) {
            if (file.write(piece) != piece.size())
                return false;
            piece.clear();
        }
    }
    if (file.write(piece) != piece.size())
        return false;
    size = file.size();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    qint64 fileSize = 0;
    if (!folder.isValid() || !writeCatalogue(folder.filePath(QStringLiteral("big.zlmr")), fileSize))
        return 1;
    // The window starts on an empty sites catalogue, and opens the big one after.
    if (!Bench::writeFile(folder.filePath(QStringLiteral("link.zlmr")), "Empty\r\n"))
        return 1;

    frmZelmora window(Bench::servicesIn(folder.path()));
    window.show();
    Bench::settle();
    const double before = Bench::statusMiB("VmRSS");
    window.catalogue().FileNameLoad = QStringLiteral("big.zlmr");
    if (!window.LoadFile() || window.catalogue().links().entryCount() != entries)
        return 1;
    Bench::settle();
    const double open = Bench::statusMiB("VmRSS");
    const double perEntry = (open - before) * 1024 * 1024 / entries;

    auto* mnuSave = window.findChild<QAction*>(QStringLiteral("mnuSave"));
    std::vector<double> seconds;
    double peakDelta = 0;
    for (int round = 0; round < 5; ++round) {
        const double steady = Bench::statusMiB("VmRSS");
        if (!Bench::resetPeakMemory())
            return 1;
        QElapsedTimer clock;
        clock.start();
        mnuSave->trigger();
        seconds.push_back(double(clock.nsecsElapsed()) / 1e9);
        peakDelta = std::max(peakDelta, Bench::statusMiB("VmHWM") - steady);
        if (!window.catalogue().BoolForSAve)
            return 1;
    }
    if (QFile(folder.filePath(QStringLiteral("big.zlmr"))).size() != fileSize)
        return 1;

    std::printf("save_1000000: %.3f s\n", Bench::median(seconds));
    std::printf("save_peak_delta_1000000: %.1f MiB\n", peakDelta);
    std::printf("rss_per_entry_1000000: %.0f bytes (%.2f times the file's %.0f bytes)\n", perEntry,
                perEntry / (double(fileSize) / entries), double(fileSize) / entries);
    return 0;
}
