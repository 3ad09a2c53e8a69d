#include "support/LocalResolver.h"

#include "support/LocalHttpServer.h"

#include <QSslServer>
#include <QSslSocket>
#include <QtEndian>

LocalResolver::LocalResolver() = default;

LocalResolver::~LocalResolver() = default;

quint16 LocalResolver::listen()
{
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(LocalHttpServer::testTlsConfiguration());
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return 0;
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this] { accept(); });
    return m_server->serverPort();
}

QString LocalResolver::address() const
{
    return QStringLiteral("https://127.0.0.1:%1/dns-query").arg(m_server->serverPort());
}

void LocalResolver::add(const QString& name, const QHostAddress& address)
{
    m_names.insert(name.toLower(), address);
}

void LocalResolver::accept()
{
    while (auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection())) {
        m_clients.emplace(socket, Client());
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_clients.erase(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void LocalResolver::read(QSslSocket* socket)
{
    const auto found = m_clients.find(socket);
    if (found == m_clients.end())
        return;
    QByteArray& buffer = found->second.buffer;
    buffer += socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : buffer.left(end).split('\n')) {
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.mid(int(strlen("content-length:"))).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray query = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        const QByteArray reply = answer(query);
        if (reply.isEmpty()) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            continue;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/dns-message\r\n"
                      "Content-Length: " +
                      QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
    }
}

QByteArray LocalResolver::answer(const QByteArray& query)
{
    // The header, then one question: its name as labels, its type and class.
    constexpr qsizetype headerSize = 12;
    if (query.size() < headerSize + 5)
        return {};
    QStringList labels;
    qsizetype at = headerSize;
    while (at < query.size() && query.at(at) != 0) {
        const auto size = qsizetype(quint8(query.at(at)));
        if (size > 63 || at + 1 + size >= query.size())
            return {};
        labels << QString::fromLatin1(query.mid(at + 1, size));
        at += 1 + size;
    }
    if (at + 5 > query.size())
        return {};
    const qsizetype questionEnd = at + 5;
    const quint16 type = qFromBigEndian<quint16>(query.constData() + at + 1);
    const QString name = labels.join(u'.').toLower();
    asked << name;
    const auto known = m_names.constFind(name);
    QByteArray reply = query.left(questionEnd);
    // A response, recursion available; no such name, or the answers that follow.
    const quint16 flags = known == m_names.constEnd() ? 0x8183 : 0x8180;
    const bool withAddress = known != m_names.constEnd() && type == 1 &&
                             known->protocol() == QAbstractSocket::IPv4Protocol;
    const auto put16 = [](QByteArray& bytes, qsizetype offset, quint16 value) {
        bytes[offset] = char(value >> 8);
        bytes[offset + 1] = char(value);
    };
    put16(reply, 2, flags);
    put16(reply, 4, 1);
    put16(reply, 6, withAddress ? 1 : 0);
    put16(reply, 8, 0);
    put16(reply, 10, 0);
    if (withAddress) {
        // The name by a pointer to the question's, class IN, a minute to live, four bytes.
        QByteArray record("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 12);
        const quint32 ip = known->toIPv4Address();
        for (int shift = 24; shift >= 0; shift -= 8)
            record += char(ip >> shift);
        reply += record;
    }
    return reply;
}
