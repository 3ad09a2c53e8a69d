// What the program costs while nobody uses it: the CPU time of 10 s of idling with a
// catalogue open. Anything that polls shows here.
#include "BenchSupport.h"
#include "catalogue/CatalogueFormat.h"
#include "platform/ProgramDirectory.h"
#include "ui/main/frmZelmora.h"
#include "ui/platform/Services.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Lets the event loop run for ms milliseconds.
void idle(QApplication& app, int ms)
{
    QTimer::singleShot(ms, &app, &QCoreApplication::quit);
    app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    QStringList links;
    QStringList descriptions;
    for (int i = 1; i <= 500; ++i) {
        links << QStringLiteral("http://site%1.example.com/").arg(i);
        descriptions << QStringLiteral("Сайт номер %1").arg(i);
    }
    if (!Bench::writeFile(folder.filePath(QStringLiteral("link.zlmr")),
                          CatalogueFormat::write(QStringLiteral("Каталог"), links, descriptions)))
        return 1;

    frmZelmora window(Bench::servicesIn(folder.path()));
    window.show();
    // Shown, laid out and painted before the clock starts.
    idle(app, 500);

    const double before = cpuSeconds();
    idle(app, 10000);
    const double spent = cpuSeconds() - before;
    std::printf("idle_cpu_10s: %.3f s\n", spent);
    return 0;
}
