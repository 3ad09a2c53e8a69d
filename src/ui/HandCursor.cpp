/*
 * Makes a new cursor from the hand pixmap at each call, so the application must exist first.
 */
#include "ui/HandCursor.h"

#include "ui/Pictures.h"

namespace HandCursor {

QCursor cursor()
{
    return QCursor(Pictures::hand(), hotSpotX, hotSpotY);
}

} // namespace HandCursor
