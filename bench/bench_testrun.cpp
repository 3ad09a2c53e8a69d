// The link test run over 200 links on ten loopback hosts whose server answers each request
// after 50 ms: the run's wall time overlapped and one at a time, and the longest time the
// window's event loop did not turn meanwhile.
#include "BenchSupport.h"
#include "catalogue/OpenCatalogue.h"
#include "platform/Services.h"
#include "ui/main/NumberColumn.h"
#include "ui/main/frmZelmora.h"
#include "ui/main/test/LinkTestRun.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int hostCount = 10;
constexpr int linksPerHost = 20;
constexpr int answerDelayMs = 50;

// Answers every GET after the delay with a small page, keeping connections open. It lives in
// its own thread, so its work never shows up as a stall of the window's event loop, and the
// window's stalls never delay it.
class DelayedServer final : public QObject
{
public:
    // Listens on 127.0.0.1 to 127.0.0.<hostCount>; false when one of them failed.
    bool listen()
    {
        for (int host = 1; host <= hostCount; ++host) {
            auto* server = new QTcpServer(this);
            if (!server->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(host)), 0))
                return false;
            connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
            ports.append(server->serverPort());
        }
        return true;
    }

    QList<quint16> ports;

private:
    void accept(QTcpServer* server)
    {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
            buffer.remove(0, end + 4);
            QTimer::singleShot(answerDelayMs, socket, [socket] {
                static const QByteArray body =
                    "<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>Hello</BODY></HTML>";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        }
    }

    QHash<QTcpSocket*, QByteArray> m_buffers;
};

class AlwaysOnline final : public ConnectionState
{
public:
    bool isOnline() override { return true; }
};

struct Figures
{
    double seconds = 0;
    qint64 maxStallMs = 0;
    bool allMarked = false;
};

Figures timeRun(frmZelmora& window)
{
    QEventLoop loop;
    QObject::connect(&window.testRun(), &LinkTestRun::finished, &loop, &QEventLoop::quit);

    // A 1 ms timer: the longest gap between its ticks is the longest the loop did not turn.
    QElapsedTimer sinceTick;
    qint64 maxGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &loop,
                     [&] { maxGap = std::max(maxGap, sinceTick.restart()); });

    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    ticker.start();
    window.findChild<QAction*>(QStringLiteral("mnuTest"))->trigger();
    if (window.testRun().isRunning())
        loop.exec();
    ticker.stop();

    Figures figures;
    figures.seconds = double(wall.nsecsElapsed()) / 1e9;
    figures.maxStallMs = std::max(maxGap, sinceTick.elapsed());
    figures.allMarked = true;
    for (int row = 0; row < window.catalogue().links().entryCount(); ++row)
        figures.allMarked = figures.allMarked && window.numberColumn().rowText(row).endsWith(u'+');
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QThread serverThread;
    serverThread.start();
    auto* server = new DelayedServer;
    server->moveToThread(&serverThread);
    bool listening = false;
    QMetaObject::invokeMethod(
        server, [&] { listening = server->listen(); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        std::fprintf(stderr, "bench_testrun: cannot listen on 127.0.0.1 to 127.0.0.%d\n",
                     hostCount);
        return 1;
    }

    QTemporaryDir folder;
    QByteArray catalogue = "Benchmark sites\r\n";
    for (int host = 1; host <= hostCount; ++host) {
        for (int link = 0; link < linksPerHost; ++link)
            catalogue += QStringLiteral("http://127.0.0.%1:%2/page%3\r\nA site\r\n")
                             .arg(host)
                             .arg(server->ports.at(host - 1))
                             .arg(link)
                             .toLatin1();
    }
    if (!Bench::writeFile(folder.filePath(QStringLiteral("link.zlmr")), catalogue))
        return 1;

    Services services = Bench::servicesIn(folder.path());
    services.connectionState = std::make_unique<AlwaysOnline>();
    int status = 0;
    {
        frmZelmora window(std::move(services));
        window.show();

        const Figures overlapped = timeRun(window);
        LinkTestRun::Limits oneAtATime = window.testRun().limits();
        oneAtATime.parallel = 1;
        oneAtATime.perHost = 1;
        window.testRun().setLimits(oneAtATime);
        const Figures sequential = timeRun(window);

        std::printf("testrun_200: %.3f s\n", overlapped.seconds);
        std::printf("testrun_sequential_200: %.3f s\n", sequential.seconds);
        std::printf("testrun_max_stall: %lld ms\n",
                    static_cast<long long>(std::max(overlapped.maxStallMs, sequential.maxStallMs)));
        if (!overlapped.allMarked || !sequential.allMarked) {
            std::fprintf(stderr, "bench_testrun: not every link was marked \"+\"\n");
            status = 1;
        }
    }

    QMetaObject::invokeMethod(server, &QObject::deleteLater);
    serverThread.quit();
    serverThread.wait();
    return status;
}
