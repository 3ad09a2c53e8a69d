/*
 * Asks the given state anew on each call and keeps no answer.
 */
#include "ui/main/test/Links.h"

#include "platform/ConnectionState.h"

namespace Links {

bool IsOnline(ConnectionState& state)
{
    return state.isOnline();
}

} // namespace Links
