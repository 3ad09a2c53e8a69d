// How long the program takes from its start to its first painted frame, against a bare
// QMainWindow with a 12-row QListView, both started as processes on the offscreen platform.
// The program is this benchmark itself in one of two roles, so both pay the same loading.
#include "BenchSupport.h"
#include "ui/main/ProgramStart.h"
#include "ui/main/frmZelmora.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QMainWindow>
#include <QProcess>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int rounds = 21;

// Says "painted" once the first paint has been done, and ends the process.
class FirstPaint final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After this turn of the loop the frame is complete.
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

int child(int argc, char* argv[], bool program)
{
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    std::unique_ptr<QWidget> window;
    if (program) {
        // As main() starts the program.
        ProgramStart::prepareApplication();
        window = ProgramStart::openMainWindow(
            Bench::servicesIn(QString::fromLocal8Bit(qgetenv("ZELMORA_BENCH_FOLDER"))));
    } else {
        auto* main = new QMainWindow;
        auto* list = new QListView(main);
        QStringList rows;
        for (int i = 1; i <= 12; ++i)
            rows << QStringLiteral("http://site%1.example.com/").arg(i);
        list->setModel(new QStringListModel(rows, list));
        main->setCentralWidget(list);
        window.reset(main);
    }
    window->show();
    return app.exec();
}

// Milliseconds from starting the process to its word that it painted.
double startUp(const QString& role, const QString& folder)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZELMORA_BENCH_FOLDER"), folder);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(), {role});
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10'000))
            return -1;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    process.waitForFinished();
    return process.readLine().trimmed() == "painted" ? ms : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && (qstrcmp(argv[1], "--program") == 0 || qstrcmp(argv[1], "--bare") == 0))
        return child(argc, argv, qstrcmp(argv[1], "--program") == 0);

    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    QByteArray catalogue = "Sites\r\n";
    for (int i = 1; i <= 12; ++i)
        catalogue += "http://site" + QByteArray::number(i) + ".example.com/\r\nA site\r\n";
    if (!folder.isValid() ||
        !Bench::writeFile(folder.filePath(QStringLiteral("link.zlmr")), catalogue))
        return 1;

    std::vector<double> program, bare;
    for (int round = 0; round < rounds; ++round) {
        const double p = startUp(QStringLiteral("--program"), folder.path());
        const double b = startUp(QStringLiteral("--bare"), folder.path());
        if (p < 0 || b < 0) {
            std::fprintf(stderr, "bench_startup: a process did not paint\n");
            return 1;
        }
        program.push_back(p);
        bare.push_back(b);
    }
    const double p = Bench::median(program);
    const double b = Bench::median(bare);
    std::printf("startup_program: %.1f ms\n", p);
    std::printf("startup_bare_window: %.1f ms\n", b);
    std::printf("startup_ratio: %.2f\n", p / b);
    return 0;
}
