// zlmr check over https as a user runs it: no --cacert, the system's own certificate store. The
// store is a copy of the system's (its bundle and its folder, some 140 authorities on Debian)
// with this benchmark's CA added, bound over the system's folder in a mount namespace of the
// benchmark's own, so that zlmr, its child, reads it through the system's own paths (the
// benchmark needs the right to mount for that: as an ordinary user it says so and stops). The
// CA is made here, at run time, with openssl. The cases:
// - R: 200 links, 20 on each of ten hosts, answered 50 ms after each request by HTTP/1.1
//   servers that keep connections open; between zlmr and the servers a relay holds every piece
//   40 ms each way, and the client's first bytes on a connection one round trip more, as the
//   TCP handshake would. zlmr's wall time (median of five runs, with the range) and CPU time,
//   the connections it opened, and the floor: what the run takes at the same limits (4
//   connections a host) when every connection is opened once and reused; and the floor when a
//   host's first fetches wait for its first connection, to learn whether it speaks HTTP/2.
// - H2: the same links from HTTP/2 servers: the connections (at most one a host) and the floor
//   of one connection a host carrying 16 streams at a time.
// - Many hosts: 1,000 links on 250 hosts on loopback, answered after 50 ms: zlmr's CPU time with
//   the system's store and with the same CA given by --cacert, and per connection opened.
// "bench_tls --serve DIR" starts the servers and the relays alone, writes the catalogues (and
// the same links as HTML pages for other link checkers), the CA and a copy of the system's
// store with it into DIR, and serves until its standard input ends, for measuring other
// programs the same way.
// Servers and relays run on cores of their own: the second half of those the benchmark is
// given (taskset -c 2-5: zlmr on 2,3, the servers on 4,5), each host's in a thread of its own
// (the 250 hosts 25 to a thread), so that no server does the TLS handshakes of every
// connection in turn.
#include "BenchSupport.h"
#include "ProgramRun.h"
#include "Settings.h"
#include "support/LocalHttp2Server.h"
#include "support/SystemStoreCopy.h"

#include <QCoreApplication>
#include <QDir>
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

#include <atomic>
#include <cstdio>
#include <deque>
#include <optional>

namespace {

constexpr int hosts = 10;
constexpr int linksPerHost = 20;
constexpr int manyHosts = 250;
constexpr int linksPerManyHost = 4;
constexpr int serverMs = 50;
constexpr int oneWayMs = 40;

QHostAddress hostAddress(int host)
{
    return QHostAddress(quint32(0x7f000000 + host));
}

// Runs openssl; its standard output, or nothing when it failed.
std::optional<QByteArray> openssl(const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "bench_tls: openssl %s: %s\n", qPrintable(arguments.join(u' ')),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// A CA of this run's own, and a certificate it signed for the hosts' addresses.
bool makeCertificates(const QString& folder)
{
    QString names;
    for (int host = 1; host <= manyHosts; ++host)
        names += QStringLiteral("%1IP:%2").arg(host > 1 ? "," : "", hostAddress(host).toString());
    if (!Bench::writeFile(folder + QStringLiteral("/server.ext"),
                          "subjectAltName=" + names.toLatin1() + "\n"))
        return false;
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes")};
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

const QByteArray page = "<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>Hello</BODY></HTML>";

// HTTP/1.1 over TLS, connections kept open: "GET /" is answered serverMs later.
class SecureServer final : public QObject
{
public:
    bool listen(const QSslConfiguration& tls, int first, int last)
    {
        for (int host = first; host <= last; ++host) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(tls);
            if (!server->listen(hostAddress(host), 0))
                return false;
            connect(server, &QTcpServer::pendingConnectionAvailable, this,
                    [this, server] { accept(server); });
            ports.append(server->serverPort());
        }
        return true;
    }

    QList<quint16> ports;
    std::atomic<int> connections = 0;

private:
    void accept(QTcpServer* server)
    {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            ++connections;
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
            if (socket->bytesAvailable() > 0)
                read(socket);
        }
    }

    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
            buffer.remove(0, end + 4);
            QTimer::singleShot(serverMs, Qt::PreciseTimer, socket, [socket] {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(page.size()) + "\r\n\r\n" + page);
            });
        }
    }

    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// HTTP/2 servers on the hosts' addresses, each answering serverMs after a request.
class Http2Servers final : public QObject
{
public:
    bool listen(const QSslConfiguration& tls, int first, int last)
    {
        for (int host = first; host <= last; ++host) {
            auto* server = new LocalHttp2Server;
            server->setParent(this);
            server->body = page;
            server->delayMs = serverMs;
            if (server->listen(hostAddress(host), tls) == 0)
                return false;
            ports.append(quint16(QUrl(server->base()).port()));
            m_servers.append(server);
        }
        return true;
    }
    // Connections made since the last call, and the most streams open on them at once.
    std::pair<int, int> takeCounts()
    {
        int connections = 0;
        int streams = 0;
        for (LocalHttp2Server* server : std::as_const(m_servers)) {
            connections += server->connections + server->refusedConnections;
            streams = std::max(streams, server->maxOpenStreams);
            server->connections = 0;
            server->refusedConnections = 0;
            server->maxOpenStreams = 0;
        }
        return {connections, streams};
    }

    QList<quint16> ports;

private:
    QList<LocalHttp2Server*> m_servers;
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
    // Hosts first to last, host h relayed to serverPorts[h - 1].
    bool listen(const QList<quint16>& serverPorts, int first, int last)
    {
        for (int host = first; host <= last; ++host) {
            auto* server = new QTcpServer(this);
            if (!server->listen(hostAddress(host), 0))
                return false;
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

// A server or relay in a thread of its own, on the servers' cores.
template <typename Server> struct InThread
{
    InThread() : server(new Server)
    {
        thread.start();
        server->moveToThread(&thread);
        run([](Server&) {
            Bench::Cores::get().pinServer();
            return true;
        });
    }
    ~InThread()
    {
        QMetaObject::invokeMethod(server, &QObject::deleteLater);
        thread.quit();
        thread.wait();
    }
    template <typename Work> auto run(Work work)
    {
        decltype(work(*server)) result{};
        QMetaObject::invokeMethod(
            server, [&] { result = work(*server); }, Qt::BlockingQueuedConnection);
        return result;
    }
    QThread thread;
    Server* server;
};

// Servers (or relays) of one kind, their hosts shared out among threads of their own: one
// thread doing the TLS handshakes of every connection in turn would hold the last ones back,
// which the floor does not allow for.
template <typename Server> class Pool
{
public:
    // Hosts 1 to hosts, in threads of about perThread hosts each; listen(server, first, last).
    template <typename Listen> bool listen(int hosts, int perThread, Listen listen)
    {
        for (int first = 1; first <= hosts; first += perThread) {
            const int last = std::min(hosts, first + perThread - 1);
            auto& thread = m_threads.emplace_back(std::make_unique<InThread<Server>>());
            if (!thread->run([&](Server& s) { return listen(s, first, last); }))
                return false;
            ports += thread->server->ports;
        }
        return true;
    }
    // work(server) over every thread's server, in its thread.
    template <typename Work> void each(Work work)
    {
        for (const auto& thread : m_threads)
            thread->run([&](Server& s) {
                work(s);
                return true;
            });
    }

    QList<quint16> ports;

private:
    std::vector<std::unique_ptr<InThread<Server>>> m_threads;
};

QByteArray catalogueOf(const QString& scheme, const QList<quint16>& ports, int perHost)
{
    QByteArray catalogue = "Secure sites\r\n";
    for (int host = 1; host <= ports.size(); ++host) {
        for (int link = 0; link < perHost; ++link)
            catalogue += QStringLiteral("%1://%2:%3/d%4\r\nA site\r\n")
                             .arg(scheme, hostAddress(host).toString())
                             .arg(ports[host - 1])
                             .arg(link)
                             .toLatin1();
    }
    return catalogue;
}

struct Runs
{
    std::vector<double> seconds;
    std::vector<double> cpu;
    bool ok = true;
};

Runs check(const QString& catalogue, int links, const QStringList& options, int rounds)
{
    Runs runs;
    for (int i = 0; i < rounds && runs.ok; ++i) {
        const std::optional<Bench::CheckRun> run =
            Bench::checkRun(QString::fromLocal8Bit(Bench::zlmrProgram(ZLMR_PROGRAM)),
                            options + QStringList{catalogue}, 0,
                            QStringLiteral("+ %1, - 0, not marked 0,").arg(links), 120'000);
        runs.ok = run.has_value();
        if (run) {
            runs.seconds.push_back(run->seconds);
            runs.cpu.push_back(run->cpuSeconds);
        }
    }
    return runs;
}

void print(const char* name, const std::vector<double>& values, const char* unit)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("%s: %.3f %s (%.3f to %.3f)\n", name, Bench::median(values), unit, *low, *high);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype serve = arguments.indexOf(QLatin1String("--serve"));
    if (serve > 0)
        Bench::Cores::get().serveOnly();
    Bench::Cores::get().pinClient();
    QTemporaryDir scratch;
    const QString folder = serve > 0 ? arguments.value(serve + 1) : scratch.path();
    if (folder.isEmpty() || !QDir().mkpath(folder) || !makeCertificates(folder))
        return 1;
    QFile certificate(folder + QStringLiteral("/server.pem"));
    QFile key(folder + QStringLiteral("/server.key"));
    QFile ca(folder + QStringLiteral("/ca.pem"));
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly) ||
        !ca.open(QIODevice::ReadOnly))
        return 1;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certificate.readAll()));
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    const QSslCertificate authority(ca.readAll());

    Pool<SecureServer> servers;
    Pool<SecureServer> manyServers;
    Pool<Http2Servers> http2;
    Pool<Relay> relay;
    Pool<Relay> http2Relay;
    if (!servers.listen(
            hosts, 1,
            [&](SecureServer& s, int first, int last) { return s.listen(tls, first, last); }) ||
        !manyServers.listen(
            manyHosts, 25,
            [&](SecureServer& s, int first, int last) { return s.listen(tls, first, last); }) ||
        !http2.listen(
            hosts, 1,
            [&](Http2Servers& s, int first, int last) { return s.listen(tls, first, last); }) ||
        !relay.listen(
            hosts, 1,
            [&](Relay& r, int first, int last) { return r.listen(servers.ports, first, last); }) ||
        !http2Relay.listen(hosts, 1, [&](Relay& r, int first, int last) {
            return r.listen(http2.ports, first, last);
        })) {
        std::fprintf(stderr, "bench_tls: cannot listen on 127.0.0.1 to %s\n",
                     qPrintable(hostAddress(manyHosts).toString()));
        return 1;
    }
    const QByteArray secure = catalogueOf(QStringLiteral("https"), relay.ports, linksPerHost);
    const QByteArray overHttp2 =
        catalogueOf(QStringLiteral("https"), http2Relay.ports, linksPerHost);
    const QByteArray many =
        catalogueOf(QStringLiteral("https"), manyServers.ports, linksPerManyHost);
    const QString rPath = folder + QStringLiteral("/r.zlmr");
    const QString h2Path = folder + QStringLiteral("/h2.zlmr");
    const QString manyPath = folder + QStringLiteral("/many.zlmr");
    if (!Bench::writeFile(rPath, secure) || !Bench::writeFile(h2Path, overHttp2) ||
        !Bench::writeFile(manyPath, many))
        return 1;

    if (serve > 0) {
        // The system's store with the CA in it, to bind over the system's folder.
        const QString certs = folder + QStringLiteral("/certs");
        QDir().mkpath(certs);
        QProcess copy;
        copy.start(QStringLiteral("cp"),
                   {QStringLiteral("-a"), QStringLiteral("/etc/ssl/certs/."), certs});
        copy.waitForFinished();
        QFile bundle(certs + QStringLiteral("/ca-certificates.crt"));
        if (!bundle.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray system = bundle.readAll();
        bundle.close();
        if (!bundle.remove() || !Bench::writeFile(bundle.fileName(), system + authority.toPem()))
            return 1;
        if (!Bench::writeFile(folder + QStringLiteral("/r.html"), Bench::pageOf(secure)) ||
            !Bench::writeFile(folder + QStringLiteral("/h2.html"), Bench::pageOf(overHttp2)) ||
            !Bench::writeFile(folder + QStringLiteral("/many.html"), Bench::pageOf(many)))
            return 1;
        Bench::serveUntilInputEnds(app);
        return 0;
    }

    SystemStoreCopy store({authority});
    if (!store.ready()) {
        // Measured on a shortcut (a CA file of its own) the figures would not count.
        std::fprintf(stderr, "bench_tls: no copy of the system's store, nothing measured: %s\n",
                     qPrintable(store.why()));
        return 77;
    }
    std::fprintf(stderr, "bench_tls: %d authorities in the store; cores %s\n", store.bundleCount(),
                 qPrintable(Bench::Cores::get().describe()));

    constexpr int rounds = 5;
    const auto connectionsOf = [](Pool<SecureServer>& pool) {
        int total = 0;
        pool.each([&total](SecureServer& s) { total += s.connections.exchange(0); });
        return total;
    };
    const auto http2Counts = [&http2] {
        std::pair<int, int> counts;
        http2.each([&counts](Http2Servers& s) {
            const std::pair<int, int> taken = s.takeCounts();
            counts.first += taken.first;
            counts.second = std::max(counts.second, taken.second);
        });
        return counts;
    };
    connectionsOf(servers);
    const Runs r = check(rPath, hosts * linksPerHost, {}, rounds);
    const int rConnections = connectionsOf(servers) / rounds;
    http2Counts();
    const Runs h2 = check(h2Path, hosts * linksPerHost, {}, rounds);
    const std::pair<int, int> h2Counts = http2Counts();
    connectionsOf(manyServers);
    const Runs onStore = check(manyPath, manyHosts * linksPerManyHost, {}, 3);
    const int storeConnections = connectionsOf(manyServers) / 3;
    const Runs withCa = check(manyPath, manyHosts * linksPerManyHost,
                              {QStringLiteral("--cacert"), folder + QStringLiteral("/ca.pem")}, 3);
    const int caConnections = connectionsOf(manyServers) / 3;
    if (!r.ok || !h2.ok || !onStore.ok || !withCa.ok)
        return 1;

    // Every connection: the TCP handshake's round trip and TLS 1.3's one; then each of its
    // fetches a round trip and the server's time.
    const int roundTripMs = 2 * oneWayMs;
    const int fetchMs = roundTripMs + serverMs;
    const int handshakeMs = 2 * roundTripMs;
    const int perHost = Settings::testRunPerHost;
    const int perConnection = (linksPerHost + perHost - 1) / perHost;
    const double floor = double(handshakeMs + perConnection * fetchMs) / 1000.0;
    // The first connection alone at first; the others once its handshake told that the host
    // answers HTTP/1, the links shared out so that the last ends soonest.
    int waitingFloorMs = 0;
    for (int t = 0;; t += 1) {
        const int first =
            t >= handshakeMs + fetchMs ? (t - handshakeMs - fetchMs) / fetchMs + 1 : 0;
        const int later =
            t >= 2 * handshakeMs + fetchMs ? (t - 2 * handshakeMs - fetchMs) / fetchMs + 1 : 0;
        if (first + (perHost - 1) * later >= linksPerHost) {
            waitingFloorMs = t;
            break;
        }
    }
    const int streams = Settings::testRunStreamsPerHost;
    // A host's links in rounds of as many streams at a time.
    const int streamRounds = (linksPerHost + streams - 1) / streams;
    const double http2Floor = double(handshakeMs + streamRounds * fetchMs) / 1000.0;
    print("testrun_tls_rtt80_200", r.seconds, "s");
    print("testrun_tls_rtt80_200_cpu", r.cpu, "s");
    std::printf("testrun_tls_rtt80_200_connections: %d\n", rConnections);
    std::printf("testrun_tls_rtt80_floor: %.3f s\n", floor);
    std::printf("testrun_tls_rtt80_floor_first_connection_waited_for: %.3f s\n",
                double(waitingFloorMs) / 1000.0);
    print("testrun_h2_rtt80_200", h2.seconds, "s");
    std::printf("testrun_h2_rtt80_200_connections: %d\n", h2Counts.first / rounds);
    std::printf("testrun_h2_rtt80_200_most_streams: %d\n", h2Counts.second);
    std::printf("testrun_h2_rtt80_floor: %.3f s\n", http2Floor);
    print("testrun_tls_1000_250hosts_cpu", onStore.cpu, "s");
    print("testrun_tls_1000_250hosts_cacert_cpu", withCa.cpu, "s");
    std::printf("testrun_tls_1000_250hosts_connections: %d\n", storeConnections);
    std::printf("testrun_tls_1000_250hosts_cpu_per_connection: %.2f ms\n",
                Bench::median(onStore.cpu) * 1000.0 / std::max(storeConnections, 1));
    std::printf("testrun_tls_1000_250hosts_cacert_connections: %d\n", caConnections);
    return 0;
}
