// A catalogue whose one link is 50 MB long: how long the window takes to show it, and the
// longest the event loop stands still while the link is opened, selected and saved.
#include "BenchSupport.h"
#include "catalogue/OpenCatalogue.h"
#include "ui/main/frmZelmora.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr qsizetype hugeSize = 50 * 1024 * 1024;

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QByteArray bytes = "Huge\r\nhttp://huge.example.com/";
    bytes += QByteArray(hugeSize, 'a');
    bytes += "\r\nA huge link\r\nhttp://small.example.com/\r\nA small one\r\n";
    if (!folder.isValid() ||
        !Bench::writeFile(folder.filePath(QStringLiteral("huge.zlmr")), bytes) ||
        !Bench::writeFile(folder.filePath(QStringLiteral("link.zlmr")), "Empty\r\n"))
        return 1;

    frmZelmora window(Bench::servicesIn(folder.path()));
    window.show();
    Bench::settle();

    Bench::StallMeter stalls;
    stalls.start();

    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, &window, [&] {
        window.catalogue().setFileName(QStringLiteral("huge.zlmr"));
        window.LoadFile();
    });
    Bench::settle();
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    if (window.catalogue().links().entryCount() != 2)
        return 1;

    auto* lstLink = window.findChild<QListView*>(QStringLiteral("lstLink"));
    QTimer::singleShot(0, &window, [&] {
        // As a click does: the description shows, the whole link goes to the clipboard.
        lstLink->setCurrentIndex(lstLink->model()->index(0, 0));
    });
    Bench::settle();
    QTimer::singleShot(0, &window,
                       [&] { window.findChild<QAction*>(QStringLiteral("mnuSave"))->trigger(); });
    Bench::settle();
    const qint64 longestStall = stalls.stop();
    if (!window.BoolForSAve())
        return 1;

    std::printf("huge_line_load: %.1f ms\n", loadMs);
    std::printf("huge_line_max_stall: %lld ms\n", static_cast<long long>(longestStall));
    return 0;
}
