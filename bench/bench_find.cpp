// Finding the last entry of a 1,000,000-entry catalogue: Find next in the window, from the
// first row, with the longest stall of its event loop; and zlmr find as a shell starts it,
// beside grep -ci over the same file's bytes. Prints "name: value unit" lines.
#include "BenchSupport.h"
#include "catalogue/OpenCatalogue.h"
#include "ui/main/frmZelmora.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int entries = 1'000'000;
constexpr int rounds = 7;
// Only the last entry's link holds it, in another letter case.
const QString wanted = QStringLiteral("SITE0999999");

// The median wall time of a program run from its start to its end, or nothing when a run did
// not print expected or ended otherwise than with exit status 0.
std::optional<double> medianRun(const QString& program, const QStringList& arguments,
                                const QByteArray& expected)
{
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        QElapsedTimer wall;
        wall.start();
        process.start(program, arguments);
        if (!process.waitForFinished(60'000))
            return std::nullopt;
        seconds.push_back(double(wall.nsecsElapsed()) / 1e9);
        const QByteArray out = process.readAllStandardOutput();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
            out != expected) {
            std::fprintf(stderr, "bench_find: %s said:\n%s%s", qPrintable(program),
                         out.left(300).constData(), process.readAllStandardError().constData());
            return std::nullopt;
        }
    }
    return Bench::median(seconds);
}

// Find next pressed in the Find window with the first row selected, until the last row is
// selected and painted: the median time, and the longest stall of the event loop meanwhile.
// Nothing when the window did not find the last row.
struct WindowFind
{
    double ms = 0;
    qint64 stallMs = 0;
};
std::optional<WindowFind> findInWindow(const QString& folder)
{
    if (!Bench::writeFile(folder + QStringLiteral("/link.zlmr"), "Empty\r\n"))
        return std::nullopt;
    frmZelmora window(Bench::servicesIn(folder));
    window.show();
    Bench::settle();
    window.catalogue().setFileName(QStringLiteral("big.zlmr"));
    if (!window.LoadFile() || window.catalogue().links().entryCount() != entries)
        return std::nullopt;
    Bench::settle();
    auto* list = window.findChild<QListView*>(QStringLiteral("lstLink"));
    window.findChild<QAction*>(QStringLiteral("mnuFind"))->trigger();
    Bench::settle();
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    auto* findNext = window.findChild<QPushButton*>(QStringLiteral("cmdFindNext"));
    if (!list || !field || !findNext)
        return std::nullopt;
    field->setText(wanted);

    std::vector<double> samples;
    qint64 longest = 0;
    for (int round = 0; round < rounds; ++round) {
        list->setCurrentIndex(list->model()->index(0, 0));
        list->scrollToTop();
        Bench::settle();
        Bench::StallMeter stalls;
        stalls.start();
        QElapsedTimer clock;
        clock.start();
        findNext->click();
        Bench::settle();
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
        longest = std::max(longest, stalls.stop());
        if (window.selectedIndex() != entries - 1)
            return std::nullopt;
    }
    return WindowFind{Bench::median(samples), longest};
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.zlmr"));
    if (!folder.isValid() || Bench::writeLargeCatalogue(path, entries) < 0)
        return 1;

    const std::optional<WindowFind> inWindow = findInWindow(folder.path());
    if (!inWindow) {
        std::fprintf(stderr, "bench_find: the window did not find the last entry\n");
        return 1;
    }
    std::printf("find_%d: %.1f ms\n", entries, inWindow->ms);
    std::printf("find_%d_max_stall: %lld ms\n", entries, static_cast<long long>(inWindow->stallMs));
    std::fflush(stdout);

    // The file is in the page cache for both programs: what is measured is the search.
    const std::optional<double> zlmr =
        medianRun(QStringLiteral(ZLMR_PROGRAM), {QStringLiteral("find"), wanted, path},
                  path.toUtf8() +
                      ":1000000: http://www.site0999999.example.com/path/to/page.html \xE2\x80\x94 "
                      "A description of the site, long enough to be like a real one 99999\n");
    const std::optional<double> grep =
        medianRun(QStringLiteral("grep"), {QStringLiteral("-ci"), wanted, path}, "1\n");
    if (!zlmr || !grep)
        return 1;
    std::printf("zlmr_find_%d: %.3f s (grep -ci over the same bytes: %.3f s)\n", entries, *zlmr,
                *grep);
    return 0;
}
