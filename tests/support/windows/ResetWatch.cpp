// A look at the connection every little while, without taking anything from it: a client
// that reset it, or closed it, is gone (a peek then fails, or finds the end), one that sent
// data or sent nothing is not.
#include "support/ResetWatch.h"

#include <QAbstractSocket>
#include <QTimer>

#include <winsock2.h>

namespace {

constexpr int lookEveryMs = 50;

bool gone(qintptr descriptor)
{
    if (descriptor < 0)
        return false;
    char byte = 0;
    // The socket does not block: Qt made it so.
    const int got = ::recv(SOCKET(descriptor), &byte, 1, MSG_PEEK);
    if (got > 0)
        return false;
    if (got == 0)
        return true;
    const int error = ::WSAGetLastError();
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENETRESET ||
           error == WSAESHUTDOWN || error == WSAENOTCONN;
}

} // namespace

void watchForReset(QAbstractSocket* socket)
{
    auto* timer = new QTimer(socket);
    timer->setInterval(lookEveryMs);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        if (gone(socket->socketDescriptor())) {
            timer->stop();
            socket->abort();
        }
    });
    timer->start();
}
