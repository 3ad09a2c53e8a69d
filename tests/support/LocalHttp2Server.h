#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <map>

class QSslServer;
class QSslSocket;

// A small HTTP/2 server over TLS (the test certificate of LocalHttpServer, "h2" by ALPN
// only) on a loopback address: every request, whatever its path, gets the same page after the
// same delay. It speaks just enough of the protocol for one client: its own settings, the
// acknowledgements, and a HEADERS and a DATA frame for each request stream. It counts the
// connections, the requests and the most streams open at once over all connections.
class LocalHttp2Server final : public QObject
{
    Q_OBJECT

public:
    LocalHttp2Server();
    ~LocalHttp2Server() override;

    // The port, 0 when it could not listen.
    quint16 listen(const QHostAddress& address = QHostAddress::LocalHost);
    // The same with a certificate of the caller's own (for more addresses, say).
    quint16 listen(const QHostAddress& address, const QSslConfiguration& tls);
    QString base() const;

    QByteArray body;
    int delayMs = 0;

    // Connections that agreed on h2, and those that did not (closed at once).
    int connections = 0;
    int refusedConnections = 0;
    int requests = 0;
    int openStreams = 0;
    int maxOpenStreams = 0;
    int openConnections() const { return int(m_clients.size()); }

private:
    struct Client
    {
        QByteArray buffer;
        bool prefaceRead = false;
    };

    void accept();
    void read(QSslSocket* socket);
    void frame(QSslSocket* socket, quint8 type, quint8 flags, quint32 stream,
               const QByteArray& payload);
    void answer(QSslSocket* socket, quint32 stream);

    QSslServer* m_server = nullptr;
    std::map<QSslSocket*, Client> m_clients;
};
