#include "support/LocalHttpServer.h"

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

} // namespace

LocalHttpServer::LocalHttpServer() = default;

LocalHttpServer::~LocalHttpServer()
{
    for (auto& [socket, client] : m_clients)
        socket->disconnect(this);
}

quint16 LocalHttpServer::listen(const QHostAddress& address)
{
    auto* server = new QTcpServer(this);
    if (!server->listen(address, 0)) {
        delete server;
        return 0;
    }
    connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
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
    return QStringLiteral("http://%1:%2").arg(s->serverAddress().toString()).arg(s->serverPort());
}

void LocalHttpServer::route(const QString& path, const Response& response)
{
    m_routes.insert(path, response);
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

void LocalHttpServer::resetCounts()
{
    requests.clear();
    maxOutstanding = outstanding;
    maxOutstandingAt.clear();
    bytesSent.clear();
}

void LocalHttpServer::accept(QTcpServer* server)
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        m_clients.emplace(socket, Client());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feedEndless(socket); });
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
        }
        requests.append(request);

        const QString at = request.address.toString();
        ++client.pending;
        ++outstanding;
        maxOutstanding = std::max(maxOutstanding, outstanding);
        const int now = ++m_outstandingAt[at];
        maxOutstandingAt[at] = std::max(maxOutstandingAt.value(at), now);

        const Response response = m_routes.value(request.path, page("no such page", 404));
        if (response.silent)
            continue;
        const QString path = request.path;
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
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reason(response.status) + "\r\nContent-Type: text/html\r\n";
    for (const QByteArray& header : response.headers)
        head += header + "\r\n";
    if (response.endless)
        head += "Connection: close\r\n\r\n";
    else
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    socket->write(head);

    if (response.endless) {
        socket->write(response.body);
        bytesSent[path] += response.body.size();
        m_clients.at(socket).endlessPath = path;
        feedEndless(socket);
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

void LocalHttpServer::sendPieces(QTcpSocket* socket, QString path, QByteArray rest, int pieceSize,
                                 int gapMs)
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

void LocalHttpServer::feedEndless(QTcpSocket* socket)
{
    const auto found = m_clients.find(socket);
    if (found == m_clients.end() || found->second.endlessPath.isEmpty())
        return;
    // A little ahead of the client, never more: the server's memory stays flat too.
    while (socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() < 4 * filler.size()) {
        socket->write(filler);
        bytesSent[found->second.endlessPath] += filler.size();
    }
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
