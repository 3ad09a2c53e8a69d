#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <map>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on loopback addresses, answering each path the way the test set
// up, and keeping count of what it was asked.
class LocalHttpServer final : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<QByteArray> headers;
        // The answer is sent this long after the request came in.
        int delayMs = 0;
        // The body goes out in pieces of this size with a pause between them (0: at once).
        int pieceSize = 0;
        int pieceGapMs = 30;
        // Never answers: the request is read and left hanging.
        bool silent = false;
        // After the body, filler follows for as long as the client reads.
        bool endless = false;
        // After the body, this much filler follows, as fast as the client reads it.
        qint64 filler = 0;
        // What the filler repeats ('x' when empty).
        QByteArray fillerPattern;
        // A header line of this many bytes goes out before all others, as the client reads.
        qint64 headerPadding = 0;
        // The body goes out in chunks of this size ("Transfer-Encoding: chunked").
        int chunkSize = 0;
        // No Content-Length: the server closes the connection after the body.
        bool closeAfterBody = false;
        // The Content-Length promises twice the body; the server closes after the body.
        bool cutShort = false;
        // A request without this cookie ("name=value") is sent back to the same path with
        // the cookie set, as sites do that test for cookies.
        QByteArray cookieGate;
    };

    struct Request
    {
        QString path;
        QHostAddress address;
        QByteArray version;
        QByteArray userAgent;
        QByteArray cookie;
        QByteArray acceptEncoding;
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    // Listens on one more address (any loopback address: all of 127/8 is local on Linux);
    // returns the port, 0 when that failed.
    quint16 listen(const QHostAddress& address = QHostAddress::LocalHost);
    // The same over TLS, with testCertificate() for 127.0.0.1.
    quint16 listenTls(const QHostAddress& address = QHostAddress::LocalHost);
    // A self-signed certificate for 127.0.0.1, made for these tests only (its key is in the
    // source): valid from 2000 to 2099.
    static QSslCertificate testCertificate();
    // The PEM of a certificate authority that vouches for no server of the tests.
    static QByteArray unrelatedAuthority();
    // The server side of TLS with that certificate and its key.
    static QSslConfiguration testTlsConfiguration();
    // "http://127.0.0.1:port" (https for TLS) for the first address.
    QString base() const;
    QString base(int server) const;

    void route(const QString& path, const Response& response);
    // Each request for path is answered by the next of responses, the last one over and over.
    void routeInTurn(const QString& path, const QList<Response>& responses);
    static Response page(const QByteArray& body, int status = 200);
    static Response redirect(const QString& location);
    // A gzip body that never ends, each byte of it inflating to about 160 zero bytes.
    static Response gzipBomb();

    QList<Request> requests;
    // Requests received and not yet answered in full, now and at most, overall and per
    // address.
    int outstanding = 0;
    int maxOutstanding = 0;
    QHash<QString, int> maxOutstandingAt;
    int openConnections() const { return int(m_clients.size()); }
    // Connections accepted.
    int connections = 0;
    // Body bytes written for each path.
    QHash<QString, qint64> bytesSent;

    // Forgets what was asked (routes stay; those answered in turn begin again).
    void resetCounts();
    // Closes every connection that has no request waiting, as a server ends kept connections
    // once they have been idle for a while.
    void closeIdleConnections();
    // The connections to this server whose client's end, as the system tells it, has not yet
    // been reached by the server's closing (still established): 0 once every client could know
    // that its connection is closed. -1 where the system does not tell.
    int clientEndsOpen() const;

private:
    struct Client
    {
        QByteArray buffer;
        int pending = 0;
        // The answer being streamed: the padding of its header line, then its filler.
        QString streamPath;
        qint64 paddingLeft = 0;
        qint64 fillerLeft = 0; // -1: endless
        QByteArray pattern;
    };

    quint16 listenOn(QTcpServer* server, const QHostAddress& address);
    void accept(QTcpServer* server);
    void readRequests(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QString& path);
    void answerAfterStatus(QTcpSocket* socket, const QString& path);
    void sendPieces(QTcpSocket* socket, const QString& path, QByteArray rest, int pieceSize,
                    int gapMs);
    // Writes what is being streamed, a little ahead of the client, never more: the server's
    // memory stays flat however much it sends.
    void feed(QTcpSocket* socket);
    void answered(QTcpSocket* socket);

    QList<QTcpServer*> m_servers;
    QHash<QString, Response> m_routes;
    std::map<QTcpSocket*, Client> m_clients;
    QHash<QString, int> m_outstandingAt;
    // Of the paths answered in turn: how many answers each has, and how many it gave.
    QHash<QString, int> m_turns;
    QHash<QString, int> m_turnsTaken;
};
