#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

#include <map>

class QTcpServer;
class QTcpSocket;

// A small HTTP proxy on 127.0.0.1 that behaves like a default squid: a plain http request
// ("GET http://host/path") is passed on, and a CONNECT tunnel is opened only to port 443 and to
// the ports allowed here; any other CONNECT is refused with 403. Every plain request goes to
// one upstream address whatever host it names, so links may name hosts nobody can resolve. It
// can also ask for credentials, and answer requests itself as a proxy that cannot reach the
// host does.
class LocalProxy final : public QObject
{
    Q_OBJECT

public:
    LocalProxy();
    ~LocalProxy() override;

    // Listens on 127.0.0.1; the upstream is where plain requests are taken (a tunnel goes
    // where its CONNECT says). Returns the port, 0 when that failed.
    quint16 listen(const QHostAddress& upstream, quint16 upstreamPort);
    // "http://127.0.0.1:port".
    QString address() const;
    // CONNECT to this port is allowed as well as to 443.
    void allowTunnelTo(quint16 port) { m_tunnelPorts.append(port); }
    // Requests, plain ones and CONNECT, must carry these credentials (Proxy-Authorization:
    // Basic); the others are answered 407, asking for them.
    void requireCredentials(const QByteArray& user, const QByteArray& password);
    // Plain requests, and CONNECT to an allowed port, are answered by the proxy itself with
    // this status and these header fields, as a proxy that could not reach the host answers;
    // 0 (the default) passes them on.
    void answerItself(int status, const QList<QByteArray>& headers = {});

    // What the clients asked, as request lines: "GET http://a.example/x HTTP/1.1",
    // "CONNECT 127.0.0.1:4433 HTTP/1.1".
    QStringList requests;
    // Tunnels refused.
    int refused = 0;
    // The credentials each request carried, decoded ("user:password"); empty for none.
    QList<QByteArray> credentials;

private:
    struct Client
    {
        QTcpSocket* upstream = nullptr;
        QByteArray buffer;
        bool tunnel = false;
    };

    void accept();
    void read(QTcpSocket* client);
    void close(QTcpSocket* client);

    QTcpServer* m_server = nullptr;
    QHostAddress m_upstream;
    quint16 m_upstreamPort = 0;
    QList<quint16> m_tunnelPorts{443};
    QByteArray m_required;
    int m_ownStatus = 0;
    QList<QByteArray> m_ownHeaders;
    std::map<QTcpSocket*, Client> m_clients;
};
