#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>

class QSslServer;
class QSslSocket;

// A name resolver of the test's own on 127.0.0.1, so that no look-up of a test leaves the
// machine: DNS over HTTPS (RFC 8484, the POST form curl uses), over TLS with the test
// certificate of LocalHttpServer. A name the test gave an address has it (an A record, IPv4
// only); every other name does not exist (NXDOMAIN).
class LocalResolver final : public QObject
{
    Q_OBJECT

public:
    LocalResolver();
    ~LocalResolver() override;

    // The port, 0 when it could not listen.
    quint16 listen();
    // "https://127.0.0.1:port/dns-query", where a fetch sends its look-ups.
    QString address() const;
    // name resolves to address from now on.
    void add(const QString& name, const QHostAddress& address);

    // The names asked for, in order (each query once: A and AAAA both count).
    QStringList asked;

private:
    struct Client
    {
        QByteArray buffer;
    };

    void accept();
    void read(QSslSocket* socket);
    // The answer to a query in DNS's wire format; empty when it is none.
    QByteArray answer(const QByteArray& query);

    QSslServer* m_server = nullptr;
    std::map<QSslSocket*, Client> m_clients;
    QHash<QString, QHostAddress> m_names;
};
