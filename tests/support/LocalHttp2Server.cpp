#include "support/LocalHttp2Server.h"
#include "support/ResetWatch.h"

#include "support/LocalHttpServer.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace {

// The frame types and flags used here (RFC 9113, section 6).
constexpr quint8 dataFrame = 0x0;
constexpr quint8 headersFrame = 0x1;
constexpr quint8 rstStreamFrame = 0x3;
constexpr quint8 settingsFrame = 0x4;
constexpr quint8 pingFrame = 0x6;
constexpr quint8 goAwayFrame = 0x7;
constexpr quint8 continuationFrame = 0x9;
constexpr quint8 endStream = 0x1;
constexpr quint8 ack = 0x1;
constexpr quint8 endHeaders = 0x4;

const QByteArray clientPreface = QByteArrayLiteral("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");

// An HPACK string, never Huffman-coded; short values only.
QByteArray literal(const QByteArray& text)
{
    return char(text.size()) + text;
}

} // namespace

LocalHttp2Server::LocalHttp2Server() = default;

LocalHttp2Server::~LocalHttp2Server() = default;

quint16 LocalHttp2Server::listen(const QHostAddress& address)
{
    return listen(address, LocalHttpServer::testTlsConfiguration());
}

quint16 LocalHttp2Server::listen(const QHostAddress& address, const QSslConfiguration& tls)
{
    m_server = new QSslServer(this);
    QSslConfiguration configuration = tls;
    configuration.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2});
    m_server->setSslConfiguration(configuration);
    if (!m_server->listen(address, 0))
        return 0;
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this] { accept(); });
    return m_server->serverPort();
}

QString LocalHttp2Server::base() const
{
    return QStringLiteral("https://%1:%2")
        .arg(m_server->serverAddress().toString())
        .arg(m_server->serverPort());
}

void LocalHttp2Server::accept()
{
    while (auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection())) {
        if (socket->sslConfiguration().nextNegotiatedProtocol() !=
            QSslConfiguration::ALPNProtocolHTTP2) {
            ++refusedConnections;
            socket->disconnectFromHost();
            socket->deleteLater();
            continue;
        }
        ++connections;
        m_clients.emplace(socket, Client());
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_clients.erase(socket);
            socket->deleteLater();
        });
        watchForReset(socket);
        // The server's settings open the connection: the defaults will do.
        frame(socket, settingsFrame, 0, 0, {});
        read(socket);
    }
}

void LocalHttp2Server::read(QSslSocket* socket)
{
    const auto found = m_clients.find(socket);
    if (found == m_clients.end())
        return;
    Client& client = found->second;
    client.buffer += socket->readAll();
    if (!client.prefaceRead) {
        if (client.buffer.size() < clientPreface.size())
            return;
        if (!client.buffer.startsWith(clientPreface)) {
            socket->disconnectFromHost();
            return;
        }
        client.buffer.remove(0, clientPreface.size());
        client.prefaceRead = true;
    }
    while (client.buffer.size() >= 9) {
        const auto byte = [&](int i) { return quint32(quint8(client.buffer.at(i))); };
        const quint32 length = byte(0) << 16 | byte(1) << 8 | byte(2);
        if (client.buffer.size() < 9 + qsizetype(length))
            return;
        const quint8 type = quint8(byte(3));
        const quint8 flags = quint8(byte(4));
        const quint32 stream =
            (byte(5) << 24 | byte(6) << 16 | byte(7) << 8 | byte(8)) & 0x7fffffff;
        const QByteArray payload = client.buffer.mid(9, length);
        client.buffer.remove(0, 9 + length);
        switch (type) {
        case settingsFrame:
            if (!(flags & ack))
                frame(socket, settingsFrame, ack, 0, {});
            break;
        case pingFrame:
            if (!(flags & ack))
                frame(socket, pingFrame, ack, 0, payload);
            break;
        case headersFrame:
        case continuationFrame:
            if (type == headersFrame)
                maxOpenStreams = std::max(maxOpenStreams, ++openStreams);
            // A GET ends its stream with its headers.
            if (flags & endStream)
                answer(socket, stream);
            break;
        case dataFrame:
            if (flags & endStream)
                answer(socket, stream);
            break;
        case rstStreamFrame:
            --openStreams;
            break;
        case goAwayFrame:
            socket->disconnectFromHost();
            return;
        default:
            // Window updates and priorities change nothing for pages this small.
            break;
        }
    }
}

void LocalHttp2Server::frame(QSslSocket* socket, quint8 type, quint8 flags, quint32 stream,
                             const QByteArray& payload)
{
    const auto length = quint32(payload.size());
    QByteArray head(9, '\0');
    head[0] = char(length >> 16);
    head[1] = char(length >> 8);
    head[2] = char(length);
    head[3] = char(type);
    head[4] = char(flags);
    head[5] = char(stream >> 24 & 0x7f);
    head[6] = char(stream >> 16);
    head[7] = char(stream >> 8);
    head[8] = char(stream);
    socket->write(head + payload);
}

void LocalHttp2Server::answer(QSslSocket* socket, quint32 stream)
{
    ++requests;
    // On time to the millisecond: a benchmark takes its floor from the delay.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, socket, [this, socket, stream] {
        const auto found = m_clients.find(socket);
        if (found == m_clients.end())
            return;
        // ":status: 200" from the static table, then content-type and content-length as
        // literals with their names from it (indexes 31 and 28), never indexed.
        const QByteArray fields = QByteArrayLiteral("\x88") + "\x0f\x10" + literal("text/html") +
                                  "\x0f\x0d" + literal(QByteArray::number(body.size()));
        frame(socket, headersFrame, endHeaders, stream, fields);
        frame(socket, dataFrame, endStream, stream, body);
        --openStreams;
    });
}
