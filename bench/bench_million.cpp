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

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const qint64 fileSize =
        folder.isValid()
            ? Bench::writeLargeCatalogue(folder.filePath(QStringLiteral("big.zlmr")), entries)
            : -1;
    if (fileSize < 0)
        return 1;
    // The window starts on an empty sites catalogue, and opens the big one after.
    if (!Bench::writeFile(folder.filePath(QStringLiteral("link.zlmr")), "Empty\r\n"))
        return 1;

    frmZelmora window(Bench::servicesIn(folder.path()));
    window.show();
    Bench::settle();
    const double before = Bench::statusMiB("VmRSS");
    window.catalogue().setFileName(QStringLiteral("big.zlmr"));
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
        if (!window.BoolForSAve())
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
