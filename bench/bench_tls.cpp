// zlmr check over https with the round trip of a real network: 200 links, 20 on each of ten
// hosts, each answered 50 ms after its request by HTTP/1.1 servers that keep connections open.
// Between zlmr and the servers a relay holds every piece 40 ms each way, and the client's first
// bytes on a connection one round trip more, as the TCP handshake would. The servers' CA is
// made here, at run time, with openssl, and handed to zlmr with --cacert.
// Prints zlmr's wall time (the median of three runs) and the floor: what the run takes at the
// same limits (4 connections per host) when every connection is opened once and reused.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <optional>

namespace {

// Hosts are numbered from 1 to this, as the last part of a 127.0.0.x address. The certificate, the
// servers, the relay and the catalogue all loop over that range, so a port list holds host n at
// index n - 1.
constexpr int hosts = 10;
constexpr int linksPerHost = 20;
// Enters only the floor's arithmetic and is not handed to zlmr. It equals
// Settings::testRunPerHost; if the two went apart, the floor would describe other limits than the
// run has.
constexpr int perHost = 4;
constexpr int serverMs = 50;
constexpr int oneWayMs = 40;

QHostAddress hostAddress(int host)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(host));
}

// Runs openssl; false when it failed.
bool openssl(const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is also false when openssl could not be started, and then the message ends
    // without any error text. The exit code means something only after a normal exit, hence the
    // order of the tests.
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "bench_tls: openssl %s: %s\n", qPrintable(arguments.join(u' ')),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A CA of this run's own, and a certificate it signed for the hosts' addresses.
bool makeCertificates(const QString& folder)
{
    QString names;
    for (int host = 1; host <= hosts; ++host)
        names += QStringLiteral("%1IP:127.0.0.%2").arg(host > 1 ? "," : "").arg(host);
    if (!Bench::writeFile(folder + QStringLiteral("/server.ext"),
                          "subjectAltName=" + names.toLatin1() + "\n"))
        return false;
    // With -nodes the keys are written without a passphrase: openssl asks for none, and main() can
    // load server.key as it is.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes")};
    // The order matters, and && stops at the first failure: the CA comes first, then the server's
    // key and request, then the signing, which reads ca.pem, ca.key, server.csr and server.ext.
    // The bare file names work because openssl() runs in the folder.
    return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                   QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=Bench CA"),
                                   QStringLiteral("-days"), QStringLiteral("2")},
                   folder) &&
           openssl(QStringList{QStringLiteral("req")} + ec +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                   QStringLiteral("-out"), QStringLiteral("server.csr"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                   folder) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                   folder);
}

// HTTP/1.1 over TLS, connections kept open: "GET /" is answered serverMs later.
class SecureServer final : public QObject
{
public:
    bool listen(const QSslConfiguration& tls)
    {
        for (int host = 1; host <= hosts; ++host) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(tls);
            // Port 0 lets the system pick a free port; the one it picked is noted in ports below.
            if (!server->listen(hostAddress(host), 0))
                return false;
            // QSslServer queues a socket only once its TLS handshake is done, and this signal
            // follows that. newConnection would come too early for accept() to find it.
            connect(server, &QTcpServer::pendingConnectionAvailable, this,
                    [this, server] { accept(server); });
            ports.append(server->serverPort());
        }
        return true;
    }

    // In host order, filled by listen() in the worker thread. Others may read it once
    // InThread::run() has returned.
    QList<quint16> ports;

private:
    void accept(QTcpServer* server)
    {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            // The buffer goes together with the socket; a later socket allocated at the same
            // address would otherwise inherit its leftover bytes.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
            // Bytes that came before readyRead was connected raise no further signal by
            // themselves, so they are fetched here.
            if (socket->bytesAvailable() > 0)
                read(socket);
        }
    }

    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // One pass for each complete request head, so two requests arriving together get two
        // answers, and a head cut in the middle stays in the buffer until the rest comes. The
        // request line is not looked at: every path gets the same page.
        for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
            buffer.remove(0, end + 4);
            // The socket is the timer's context, so an answer still waiting when the socket is
            // deleted is dropped instead of written to a dead object.
            QTimer::singleShot(serverMs, Qt::PreciseTimer, socket, [socket] {
                static const QByteArray body =
                    "<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>Hello</BODY></HTML>";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        }
    }

    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// One direction of a relayed connection: each piece goes on oneWayMs after it came, in order.
class DelayLine final : public QObject
{
public:
    DelayLine(QTcpSocket* to, QObject* parent) : QObject(parent), m_to(to)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { release(); });
        m_clock.start();
    }

    void push(const QByteArray& bytes, int extraMs)
    {
        // Never earlier than the piece before it, which keeps the bytes in order. A first piece at
        // 0 ms with 80 extra is due at 120; one that follows at 10 ms would be due at 50 and is
        // moved to 120 as well.
        const qint64 due = std::max(m_clock.elapsed() + oneWayMs + extraMs, m_lastDue);
        m_lastDue = due;
        m_pieces.push_back({due, bytes});
        // Due times never fall, so a timer already running is set for the front piece and needs no
        // change.
        if (!m_timer.isActive())
            m_timer.start(int(std::max<qint64>(0, due - m_clock.elapsed())));
    }

private:
    void release()
    {
        // Sends everything that is due, as several pieces can share one due time. If the timer
        // fires a little early, nothing is sent and the timer is set again below.
        while (!m_pieces.empty() && m_pieces.front().first <= m_clock.elapsed()) {
            m_to->write(m_pieces.front().second);
            m_pieces.pop_front();
        }
        if (!m_pieces.empty())
            m_timer.start(int(std::max<qint64>(0, m_pieces.front().first - m_clock.elapsed())));
    }

    QTcpSocket* m_to;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastDue = 0;
    std::deque<std::pair<qint64, QByteArray>> m_pieces;
};

// Listens beside each server on its address and relays to it through two delay lines.
class Relay final : public QObject
{
public:
    bool listen(const QList<quint16>& serverPorts)
    {
        for (int host = 1; host <= hosts; ++host) {
            auto* server = new QTcpServer(this);
            if (!server->listen(hostAddress(host), 0))
                return false;
            // Copied into the handler below, so the server's list is needed only during this call.
            const quint16 target = serverPorts[host - 1];
            connect(server, &QTcpServer::newConnection, this, [server, host, target] {
                while (QTcpSocket* client = server->nextPendingConnection())
                    relay(client, host, target);
            });
            ports.append(server->serverPort());
        }
        return true;
    }

    QList<quint16> ports;

private:
    static void relay(QTcpSocket* client, int host, quint16 target)
    {
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The upstream socket and both delay lines are children of the client socket, so deleting
        // the client frees the whole connection.
        auto* upstream = new QTcpSocket(client);
        upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* toServer = new DelayLine(upstream, client);
        auto* toClient = new DelayLine(client, client);
        // Shared because the handler's own captures are constant; it lives as long as the
        // connection to readyRead. The first piece is held 40 + 80 = 120 ms, later ones 40 ms.
        auto first = std::make_shared<bool>(true);
        QObject::connect(client, &QTcpSocket::readyRead, client, [client, toServer, first] {
            // The TCP handshake's round trip, before the client's first bytes could go.
            toServer->push(client->readAll(), *first ? 2 * oneWayMs : 0);
            *first = false;
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, client,
                         [upstream, toClient] { toClient->push(upstream->readAll(), 0); });
        // Either side's end closes the other, but only the client's end deletes: when the server
        // hangs up, the client is disconnected first and then comes through here.
        QObject::connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
            upstream->disconnectFromHost();
            client->deleteLater();
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, client,
                         [client] { client->disconnectFromHost(); });
        upstream->connectToHost(hostAddress(host), target);
    }
};

// Runs a QObject server in a thread with its own event loop, so that the servers and the relay
// keep working while main() is busy with a check.
template <typename Server> struct InThread
{
    InThread() : server(new Server)
    {
        thread.start();
        // Must be called from the thread that owns the object, here the one that created it. The
        // object has no children yet; listen() makes them later, in the new thread.
        server->moveToThread(&thread);
    }
    ~InThread()
    {
        // Posted to the server's own thread, where its sockets and timers belong. The wait below
        // is needed because a QThread must not be destroyed while it runs.
        QMetaObject::invokeMethod(server, &QObject::deleteLater);
        thread.quit();
        thread.wait();
    }
    template <typename Work> bool run(Work work)
    {
        bool ok = false;
        // Blocks until the work is done, which is why the lambda may hold references to locals.
        // Calling run() from the worker thread itself would deadlock.
        QMetaObject::invokeMethod(
            server, [&] { ok = work(*server); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    QThread thread;
    Server* server;
};

std::optional<double> checkOnce(const QString& catalogue, const QString& ca)
{
    return Bench::timedCheck(
        QStringLiteral(ZLMR_PROGRAM), {QStringLiteral("--cacert"), ca, catalogue}, 0,
        QStringLiteral("+ %1, - 0, not marked 0,").arg(hosts * linksPerHost), 120'000);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid() || !makeCertificates(folder.path()))
        return 1;
    QFile certificate(folder.filePath(QStringLiteral("server.pem")));
    QFile key(folder.filePath(QStringLiteral("server.key")));
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return 1;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certificate.readAll()));
    // The algorithm has to match the "ec" keys made above; a key read as another kind comes out
    // null.
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));

    InThread<SecureServer> servers;
    InThread<Relay> relay;
    // The servers must listen first, since the relay takes its targets from their ports; || keeps
    // that order.
    if (!servers.run([&](SecureServer& s) { return s.listen(tls); }) ||
        !relay.run([&](Relay& r) { return r.listen(servers.server->ports); })) {
        std::fprintf(stderr, "bench_tls: cannot listen on 127.0.0.1 to 127.0.0.%d\n", hosts);
        return 1;
    }

    QByteArray catalogue = "Secure sites\r\n";
    for (int host = 1; host <= hosts; ++host) {
        // The links carry the relay's ports, not the servers', so all traffic passes the delay.
        // The paths d0 to d19 make each of the 200 addresses distinct.
        for (int link = 0; link < linksPerHost; ++link)
            catalogue += QStringLiteral("https://127.0.0.%1:%2/d%3\r\nA site\r\n")
                             .arg(host)
                             .arg(relay.server->ports[host - 1])
                             .arg(link)
                             .toLatin1();
    }
    const QString path = folder.filePath(QStringLiteral("secure.zlmr"));
    if (!Bench::writeFile(path, catalogue))
        return 1;

    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> seconds =
            checkOnce(path, folder.filePath(QStringLiteral("ca.pem")));
        if (!seconds)
            return 1;
        runs.push_back(*seconds);
    }
    // Every connection: the TCP handshake's round trip and TLS 1.3's one; then each of its
    // fetches a round trip and the server's time.
    const int roundTripMs = 2 * oneWayMs;
    const int fetchMs = roundTripMs + serverMs;
    // Rounded up, for the busiest connection: (20 + 3) / 4 = 5 fetches.
    const int perConnection = (linksPerHost + perHost - 1) / perHost;
    // 2 * 80 + 5 * 130 = 810 ms. The number of hosts does not enter, as they are served side by
    // side: 10 * 4 = 40 connections, below the 64 of Settings::testRunParallel.
    const double floor = double(2 * roundTripMs + perConnection * fetchMs) / 1000.0;
    // Here each fetch pays for its own connection: 5 * (160 + 130) = 1450 ms.
    const double withoutReuse = double(perConnection * (2 * roundTripMs + fetchMs)) / 1000.0;
    // The 80 and the 200 in these labels are plain text and must be changed by hand along with
    // oneWayMs, hosts or linksPerHost.
    std::printf("testrun_tls_rtt80_200: %.3f s\n", Bench::median(runs));
    std::printf("testrun_tls_rtt80_floor: %.3f s\n", floor);
    std::printf("testrun_tls_rtt80_floor_without_reuse: %.3f s\n", withoutReuse);
    return 0;
}
