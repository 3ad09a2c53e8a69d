#pragma once

#include <QString>
#include <QTcpSocket>

// A port on 127.0.0.1 that refuses every connection for as long as this lives: bound, never
// listening, and shared with no one. A port only found free once may be taken meanwhile by any
// server, this test's own among them, and then it answers.
class RefusedPort
{
public:
    RefusedPort();

    // Whether the port could be held; port() is 0 when not.
    bool held() const { return m_socket.state() == QAbstractSocket::BoundState; }
    quint16 port() const { return m_socket.localPort(); }
    // "http://127.0.0.1:PORT/".
    QString address() const;

private:
    QTcpSocket m_socket;
};
