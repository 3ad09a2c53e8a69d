#include "support/LocalProxy.h"
#include "support/ResetWatch.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

LocalProxy::LocalProxy() = default;

LocalProxy::~LocalProxy()
{
    for (auto& [client, state] : m_clients) {
        client->disconnect(this);
        if (state.upstream)
            state.upstream->disconnect(this);
    }
}

quint16 LocalProxy::listen(const QHostAddress& upstream, quint16 upstreamPort)
{
    m_upstream = upstream;
    m_upstreamPort = upstreamPort;
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return 0;
    connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    return m_server->serverPort();
}

QString LocalProxy::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void LocalProxy::requireCredentials(const QByteArray& user, const QByteArray& password)
{
    m_required = user + ':' + password;
}

void LocalProxy::answerItself(int status, const QList<QByteArray>& headers)
{
    m_ownStatus = status;
    m_ownHeaders = headers;
}

void LocalProxy::accept()
{
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        m_clients.emplace(client, Client());
        connect(client, &QTcpSocket::readyRead, this, [this, client] { read(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] { close(client); });
        watchForReset(client);
    }
}

void LocalProxy::read(QTcpSocket* client)
{
    const auto found = m_clients.find(client);
    if (found == m_clients.end())
        return;
    Client& state = found->second;
    state.buffer += client->readAll();
    if (state.tunnel) {
        state.upstream->write(std::exchange(state.buffer, QByteArray()));
        return;
    }
    // Requests of a kept-alive connection one after the other; a GET has no body.
    for (qsizetype end; (end = state.buffer.indexOf("\r\n\r\n")) >= 0;) {
        QByteArray head = state.buffer.left(end + 4);
        state.buffer.remove(0, end + 4);
        const qsizetype lineEnd = head.indexOf("\r\n");
        const QByteArray line = head.left(lineEnd);
        requests << QString::fromLatin1(line);
        const QList<QByteArray> parts = line.split(' ');
        const bool tunnel = parts.value(0) == "CONNECT";
        const QList<QByteArray> authority = parts.value(1).split(':');
        const quint16 port = quint16(authority.value(1).toUInt());
        QByteArray given;
        for (const QByteArray& field : head.split('\n')) {
            const QByteArray f = field.trimmed();
            if (f.toLower().startsWith("proxy-authorization: basic "))
                given = QByteArray::fromBase64(f.mid(int(strlen("proxy-authorization: basic "))));
        }
        credentials << given;
        if (!m_required.isEmpty() && given != m_required) {
            const QByteArray page = "<TITLE>ERROR: Cache Access Denied</TITLE>";
            client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                          "Proxy-Authenticate: Basic realm=\"test proxy\"\r\n"
                          "Content-Length: " +
                          QByteArray::number(page.size()) + "\r\n\r\n" + page);
            continue;
        }
        if (tunnel) {
            if (!m_tunnelPorts.contains(port)) {
                ++refused;
                client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
        }
        if (m_ownStatus != 0) {
            // The proxy's own page: what a squid says when it could not reach the host.
            const QByteArray page = "<HTML><HEAD><TITLE>ERROR: The requested URL could not be "
                                    "retrieved</TITLE></HEAD></HTML>";
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(m_ownStatus) + " Proxy\r\n";
            for (const QByteArray& field : std::as_const(m_ownHeaders))
                answer += field + "\r\n";
            answer += "Content-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page;
            client->write(answer);
            if (tunnel) {
                client->disconnectFromHost();
                return;
            }
            continue;
        }
        if (!state.upstream) {
            state.upstream = new QTcpSocket(client);
            QTcpSocket* upstream = state.upstream;
            connect(upstream, &QTcpSocket::readyRead, this,
                    [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, client,
                    [client] { client->disconnectFromHost(); });
            if (tunnel)
                upstream->connectToHost(QString::fromLatin1(authority.value(0)), port);
            else
                upstream->connectToHost(m_upstream, m_upstreamPort);
        }
        if (tunnel) {
            state.tunnel = true;
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            state.upstream->write(std::exchange(state.buffer, QByteArray()));
            return;
        }
        // "GET http://host/path HTTP/1.1" goes on as "GET /path HTTP/1.1".
        const QUrl target(QString::fromLatin1(parts.value(1)));
        QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
        if (target.hasQuery())
            path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
        head.replace(0, lineEnd,
                     parts.value(0) + ' ' + (path.isEmpty() ? "/" : path) + ' ' + parts.value(2));
        state.upstream->write(head);
    }
}

void LocalProxy::close(QTcpSocket* client)
{
    const auto found = m_clients.find(client);
    if (found == m_clients.end())
        return;
    if (found->second.upstream)
        found->second.upstream->disconnect(this);
    m_clients.erase(found);
    client->deleteLater();
}
