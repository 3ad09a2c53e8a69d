#include "platform/ConnectionState.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace {

// Without a backend (no D-Bus, no network manager) the best we can tell is whether any
// interface other than loopback is up and has an address.
bool anInterfaceIsUp()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

} // namespace

bool QtConnectionState::isOnline()
{
    // The backend is looked for once; loading it again after a failure would not help.
    static const bool backendLoaded = QNetworkInformation::loadDefaultBackend();
    if (backendLoaded) {
        if (QNetworkInformation* information = QNetworkInformation::instance()) {
            switch (information->reachability()) {
            case QNetworkInformation::Reachability::Disconnected:
                return false;
            case QNetworkInformation::Reachability::Local:
            case QNetworkInformation::Reachability::Site:
            case QNetworkInformation::Reachability::Online:
                // Any network counts, as the desktop's own "connected" state does.
                return true;
            case QNetworkInformation::Reachability::Unknown:
                break;
            }
        }
    }
    return anInterfaceIsUp();
}
