#include "platform/ConnectionState.h"

// TODO(test run): QNetworkInformation, falling back to the interfaces. Until then every
// machine counts as online.
bool QtConnectionState::isOnline()
{
    return true;
}
