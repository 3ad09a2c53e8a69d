/*
 * Turns the XPM arrays compiled into this unit into pixmaps and icons. Nothing is cached here:
 * each call parses its array again, so a caller that draws often should keep the result. As
 * pixmaps are made, the application must exist before the first call.
 */
#include "ui/Pictures.h"

#include <QByteArrayView>

namespace {

// The arrays are defined in the XPM files themselves; only this file includes them.
#include "resources/Books16.xpm"
#include "resources/Books32.xpm"
#include "resources/Hand.xpm"
#include "resources/HelpHand32.xpm"
#include "resources/Picture2.xpm"
#include "resources/Picture3.xpm"
#include "resources/Picture4.xpm"
#include "resources/Picture5.xpm"
#include "resources/Picture6.xpm"
#include "resources/Picture7.xpm"
#include "resources/Picture8.xpm"

} // namespace

namespace Pictures {

QPixmap toolbar(const char* name)
{
    struct Named
    {
        // A view, so that == compares the characters; two plain pointers would compare addresses.
        QByteArrayView name;
        const char* const* xpm;
    };
    static const Named pictures[] = {
        {"Picture2", Picture2}, {"Picture3", Picture3}, {"Picture4", Picture4},
        {"Picture5", Picture5}, {"Picture6", Picture6}, {"Picture7", Picture7},
        {"Picture8", Picture8},
    };
    for (const Named& picture : pictures) {
        if (picture.name == name)
            return QPixmap(picture.xpm);
    }
    // An unknown name gives a null pixmap, which draws nothing.
    return QPixmap();
}

QIcon windowIcon()
{
    // With both sizes in one icon, the window system can take the nearer one instead of scaling.
    QIcon icon;
    icon.addPixmap(QPixmap(Books32));
    icon.addPixmap(QPixmap(Books16));
    return icon;
}

QPixmap hand()
{
    return QPixmap(Hand);
}

QPixmap helpHand()
{
    return QPixmap(HelpHand32);
}

} // namespace Pictures
