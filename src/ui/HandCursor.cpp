#include "ui/HandCursor.h"

#include <QPixmap>

namespace HandCursor {

QCursor cursor()
{
    return QCursor(QPixmap(QStringLiteral(":/resources/Hand.xpm")), hotSpotX, hotSpotY);
}

} // namespace HandCursor
