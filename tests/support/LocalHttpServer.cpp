#include "support/LocalHttpServer.h"
#include "support/ResetWatch.h"

#include <QFile>
#include <QSet>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

const QByteArray filler(64 * 1024, 'x');

// Made with openssl for CN 127.0.0.1, with that address as its IP address and as its DNS name
// (curl's own check of a name on Schannel, made where authorities are given, reads DNS names
// only). Nothing but these tests trusts it.
const char testCertificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBaDCCAQ2gAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjA5OTEyMzEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABE9sjyP0FOL8klwK
B89zbXPlPcGYStAfd4o/izm2Gzr+U9u1xDIQOBWgRZRWrNWlzv8acn6KcM35e5La
/GDxeDejTjBMMA8GA1UdEwEB/wQFMAMBAf8wGgYDVR0RBBMwEYcEfwAAAYIJMTI3
LjAuMC4xMB0GA1UdDgQWBBTAqtHoIU7uceY4tQnti2T6Yre6rDAKBggqhkjOPQQD
AgNJADBGAiEA2RBFcouLa6KrNQfTfwL5snYbSxGQ6R4C4xOFoh9qbCwCIQDyVcXq
3yjetRk2Eaevmtd2l149UpVxCo1pbqibaFPtDw==
-----END CERTIFICATE-----
)";
const char testKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgrfOVewzJED5g7vJt
3aYy/9DbZVL52ya8LwpeaWQV1+ChRANCAARPbI8j9BTi/JJcCgfPc21z5T3BmErQ
H3eKP4s5ths6/lPbtcQyEDgVoEWUVqzVpc7/GnJ+inDN+XuS2vxg8Xg3
-----END PRIVATE KEY-----
)";

// A certificate authority of no server here, made with openssl as the one above.
const char unrelatedAuthorityPem[] = R"(-----BEGIN CERTIFICATE-----
MIIBXDCCAQGgAwIBAgIBAjAKBggqhkjOPQQDAjAcMRowGAYDVQQDDBFBbm90aGVy
IGF1dGhvcml0eTAgFw0wMDAxMDEwMDAwMDBaGA8yMDk5MTIzMTAwMDAwMFowHDEa
MBgGA1UEAwwRQW5vdGhlciBhdXRob3JpdHkwWTATBgcqhkjOPQIBBggqhkjOPQMB
BwNCAASlC9jTb95VgG4wPrwPJVxOnROPqMFwzBeMowEOkb97lw8BXokj2jxMS04A
t6QQoTSVUZsF36Jrns76RvO/7D7FozIwMDAPBgNVHRMBAf8EBTADAQH/MB0GA1Ud
DgQWBBQb6Y+1Da/tqqRzmAHbbLpxgZIgnTAKBggqhkjOPQQDAgNJADBGAiEAihWE
XzMKE52fm/PGTJZC6GILyPaNY8n5jtfmd7RBzAUCIQCngKAHXL/ysu/on6TrG33R
fHH3ZYgGL/s0yV501W9EYg==
-----END CERTIFICATE-----
)";

} // namespace

LocalHttpServer::LocalHttpServer() = default;

LocalHttpServer::~LocalHttpServer()
{
    for (auto& [socket, client] : m_clients)
        socket->disconnect(this);
}

quint16 LocalHttpServer::listen(const QHostAddress& address)
{
    return listenOn(new QTcpServer(this), address);
}

quint16 LocalHttpServer::listenTls(const QHostAddress& address)
{
    auto* server = new QSslServer(this);
    server->setSslConfiguration(testTlsConfiguration());
    return listenOn(server, address);
}

QSslConfiguration LocalHttpServer::testTlsConfiguration()
{
#ifdef Q_OS_WIN
    // Qt's Schannel cannot serve under Wine, which lacks what it asks for a server's
    // certificate (CertFindChainInStore): where Qt has OpenSSL too, the servers of the tests use
    // that. The clients (curl) stay on Schannel, as the program is.
    static const bool chosen = [] {
        if (QSslSocket::availableBackends().contains(QStringLiteral("openssl")))
            QSslSocket::setActiveBackend(QStringLiteral("openssl"));
        return true;
    }();
    Q_UNUSED(chosen);
#endif
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(testCertificate());
    configuration.setPrivateKey(QSslKey(QByteArray(testKeyPem), QSsl::Ec));
    return configuration;
}

QSslCertificate LocalHttpServer::testCertificate()
{
    return QSslCertificate(QByteArray(testCertificatePem));
}

QByteArray LocalHttpServer::unrelatedAuthority()
{
    return QByteArray(unrelatedAuthorityPem);
}

quint16 LocalHttpServer::listenOn(QTcpServer* server, const QHostAddress& address)
{
    if (!server->listen(address, 0)) {
        delete server;
        return 0;
    }
    // Emitted once a connection is ready for use: for TLS, after its handshake.
    connect(server, &QTcpServer::pendingConnectionAvailable, this,
            [this, server] { accept(server); });
    m_servers.append(server);
    return server->serverPort();
}

QString LocalHttpServer::base() const
{
    return base(0);
}

QString LocalHttpServer::base(int server) const
{
    const QTcpServer* s = m_servers.at(server);
    return QStringLiteral("%1://%2:%3")
        .arg(QLatin1String(qobject_cast<const QSslServer*>(s) ? "https" : "http"),
             s->serverAddress().toString())
        .arg(s->serverPort());
}

namespace {

// Where the answer to a request that lacks the cookie of a gated path is kept.
QString gateOf(const QString& path)
{
    return path + QStringLiteral("\n(gate)");
}

} // namespace

void LocalHttpServer::route(const QString& path, const Response& response)
{
    m_routes.insert(path, response);
    if (!response.cookieGate.isEmpty()) {
        Response gate = redirect(path);
        gate.headers.append("Set-Cookie: " + response.cookieGate + "; Path=/");
        m_routes.insert(gateOf(path), gate);
    }
}

namespace {

QString turnOf(const QString& path, int turn)
{
    return path + QStringLiteral("\n(turn %1)").arg(turn);
}

} // namespace

void LocalHttpServer::routeInTurn(const QString& path, const QList<Response>& responses)
{
    for (int turn = 0; turn < responses.size(); ++turn)
        m_routes.insert(turnOf(path, turn), responses[turn]);
    m_routes.insert(path, responses.value(0));
    m_turns.insert(path, int(responses.size()));
    m_turnsTaken.remove(path);
}

LocalHttpServer::Response LocalHttpServer::page(const QByteArray& body, int status)
{
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

LocalHttpServer::Response LocalHttpServer::redirect(const QString& location)
{
    Response response;
    response.status = 302;
    response.headers.append("Location: " + location.toUtf8());
    return response;
}

LocalHttpServer::Response LocalHttpServer::gzipBomb()
{
    // One fixed-Huffman deflate block that never ends: a zero byte, then copies of 258 bytes
    // at distance 1, 13 bits each. After the first three bytes the bits repeat every 13 bytes.
    Response response;
    response.headers.append("Content-Encoding: gzip");
    response.body = QByteArray::fromHex("1f8b0800000000000003") + QByteArray::fromHex("621805");
    const QByteArray period = QByteArray::fromHex("a360148c8251300a46c1281805");
    response.fillerPattern = period.repeated(64 * 1024 / period.size());
    response.endless = true;
    return response;
}

void LocalHttpServer::resetCounts()
{
    requests.clear();
    connections = 0;
    maxOutstanding = outstanding;
    maxOutstandingAt.clear();
    bytesSent.clear();
    m_turnsTaken.clear();
}

void LocalHttpServer::closeIdleConnections()
{
    std::vector<QTcpSocket*> idle;
    for (const auto& [socket, client] : m_clients) {
        if (client.pending == 0 && client.buffer.isEmpty())
            idle.push_back(socket);
    }
    for (QTcpSocket* socket : idle)
        socket->disconnectFromHost();
}

int LocalHttpServer::clientEndsOpen() const
{
    QSet<quint16> ports;
    for (const QTcpServer* server : m_servers)
        ports.insert(server->serverPort());
    // Each line of the kernel's tables: number, local and remote address:port in hexadecimal,
    // state (01: established); a client's end has the server's port as its remote one.
    int open = 0;
    bool told = false;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        told = true;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() < 4)
                continue;
            const QByteArray& remote = fields[2];
            bool ok = false;
            const quint16 port = quint16(remote.mid(remote.indexOf(':') + 1).toUInt(&ok, 16));
            if (ok && ports.contains(port) && fields[3] == "01")
                ++open;
        }
    }
    return told ? open : -1;
}

void LocalHttpServer::accept(QTcpServer* server)
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        ++connections;
        m_clients.emplace(socket, Client());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feed(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto found = m_clients.find(socket);
            if (found == m_clients.end())
                return;
            // Requests left unanswered by a client that went away are no longer outstanding.
            outstanding -= found->second.pending;
            m_outstandingAt[socket->localAddress().toString()] -= found->second.pending;
            m_clients.erase(found);
            socket->deleteLater();
        });
        watchForReset(socket);
        // Over TLS the request may have come in with the handshake, before the socket was
        // handed over.
        if (socket->bytesAvailable() > 0)
            readRequests(socket);
    }
}

void LocalHttpServer::readRequests(QTcpSocket* socket)
{
    Client& client = m_clients.at(socket);
    client.buffer += socket->readAll();
    for (;;) {
        const qsizetype end = client.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = client.buffer.left(end);
        client.buffer.remove(0, end + 4);
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.path = QString::fromUtf8(requestLine.value(1));
        request.version = requestLine.value(2);
        request.address = socket->localAddress();
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("user-agent:"))
                request.userAgent = line.mid(11).trimmed();
            else if (line.toLower().startsWith("cookie:"))
                request.cookie = line.mid(7).trimmed();
            else if (line.toLower().startsWith("accept-encoding:"))
                request.acceptEncoding = line.mid(16).trimmed();
        }
        requests.append(request);

        const QString at = request.address.toString();
        ++client.pending;
        ++outstanding;
        maxOutstanding = std::max(maxOutstanding, outstanding);
        const int now = ++m_outstandingAt[at];
        maxOutstandingAt[at] = std::max(maxOutstandingAt.value(at), now);

        QString path = request.path;
        if (const int turns = m_turns.value(request.path); turns > 0)
            path = turnOf(request.path, std::min(m_turnsTaken[request.path]++, turns - 1));
        const Response response = m_routes.value(path, page("no such page", 404));
        if (response.silent)
            continue;
        const bool gated = !response.cookieGate.isEmpty() &&
                           !request.cookie.split(';').contains(response.cookieGate) &&
                           !request.cookie.split(';').contains(' ' + response.cookieGate);
        if (gated)
            path = gateOf(request.path);
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket,
                               [this, socket, path] { answer(socket, path); });
        else
            answer(socket, path);
    }
}

void LocalHttpServer::answer(QTcpSocket* socket, const QString& path)
{
    const Response response = m_routes.value(path, page("no such page", 404));
    socket->write("HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                  reason(response.status) + "\r\n");
    if (response.headerPadding > 0) {
        Client& client = m_clients.at(socket);
        client.streamPath = path;
        client.paddingLeft = response.headerPadding;
        socket->write("X-Padding: ");
        feed(socket);
        return;
    }
    answerAfterStatus(socket, path);
}

void LocalHttpServer::answerAfterStatus(QTcpSocket* socket, const QString& path)
{
    const Response response = m_routes.value(path, page("no such page", 404));
    QByteArray head = "Content-Type: text/html\r\n";
    for (const QByteArray& header : response.headers)
        head += header + "\r\n";
    if (response.chunkSize > 0) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        for (qsizetype at = 0; at < response.body.size(); at += response.chunkSize) {
            const QByteArray chunk = response.body.mid(at, response.chunkSize);
            head += QByteArray::number(chunk.size(), 16) + ";piece=" + QByteArray::number(at) +
                    "\r\n" + chunk + "\r\n";
        }
        socket->write(head + "0\r\nX-Trailer: end\r\n\r\n");
        bytesSent[path] += response.body.size();
        answered(socket);
        return;
    }
    if (response.closeAfterBody || response.cutShort) {
        head += response.cutShort
                    ? "Content-Length: " + QByteArray::number(2 * response.body.size()) + "\r\n\r\n"
                    : QByteArray("Connection: close\r\n\r\n");
        socket->write(head + response.body);
        bytesSent[path] += response.body.size();
        answered(socket);
        socket->disconnectFromHost();
        return;
    }
    if (response.endless)
        head += "Connection: close\r\n\r\n";
    else
        head += "Content-Length: " + QByteArray::number(response.body.size() + response.filler) +
                "\r\n\r\n";
    socket->write(head);

    if (response.endless || response.filler > 0) {
        socket->write(response.body);
        bytesSent[path] += response.body.size();
        Client& client = m_clients.at(socket);
        client.streamPath = path;
        client.fillerLeft = response.endless ? -1 : response.filler;
        client.pattern = response.fillerPattern.isEmpty() ? filler : response.fillerPattern;
        feed(socket);
        return;
    }
    if (response.pieceSize > 0 && response.body.size() > response.pieceSize) {
        sendPieces(socket, path, response.body, response.pieceSize, response.pieceGapMs);
        return;
    }
    socket->write(response.body);
    bytesSent[path] += response.body.size();
    answered(socket);
}

void LocalHttpServer::sendPieces(QTcpSocket* socket, const QString& path, QByteArray rest,
                                 int pieceSize, int gapMs)
{
    const QByteArray piece = rest.left(pieceSize);
    rest.remove(0, piece.size());
    socket->write(piece);
    socket->flush();
    bytesSent[path] += piece.size();
    if (rest.isEmpty()) {
        answered(socket);
        return;
    }
    QTimer::singleShot(gapMs, socket, [this, socket, path, rest, pieceSize, gapMs] {
        sendPieces(socket, path, rest, pieceSize, gapMs);
    });
}

void LocalHttpServer::feed(QTcpSocket* socket)
{
    const auto found = m_clients.find(socket);
    if (found == m_clients.end())
        return;
    Client& client = found->second;
    const auto roomAhead = [socket] {
        return socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * filler.size();
    };
    if (client.paddingLeft > 0) {
        while (client.paddingLeft > 0 && roomAhead()) {
            const qint64 n = std::min<qint64>(client.paddingLeft, filler.size());
            socket->write(filler.constData(), n);
            client.paddingLeft -= n;
        }
        if (client.paddingLeft > 0)
            return;
        socket->write("\r\n");
        answerAfterStatus(socket, client.streamPath);
        return;
    }
    if (client.fillerLeft == 0)
        return;
    while (client.fillerLeft != 0 && roomAhead()) {
        const qint64 n = client.fillerLeft < 0
                             ? client.pattern.size()
                             : std::min<qint64>(client.fillerLeft, client.pattern.size());
        socket->write(client.pattern.constData(), n);
        bytesSent[client.streamPath] += n;
        if (client.fillerLeft > 0)
            client.fillerLeft -= n;
    }
    if (client.fillerLeft == 0)
        answered(socket);
}

void LocalHttpServer::answered(QTcpSocket* socket)
{
    const auto found = m_clients.find(socket);
    if (found == m_clients.end() || found->second.pending == 0)
        return;
    --found->second.pending;
    --outstanding;
    --m_outstandingAt[socket->localAddress().toString()];
}
