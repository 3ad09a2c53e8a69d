#include "support/RefusedPort.h"

#include <QHostAddress>

RefusedPort::RefusedPort()
{
    // Not shared: no later bind, the kernel's choice of a free port included, can take it.
    m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
}

QString RefusedPort::address() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}
