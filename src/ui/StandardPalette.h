#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The light colour scheme the windows were laid out for. The main window, its dialogs and the
// help window are drawn in it whatever the desktop's theme: their fixed colours (dark-blue links,
// cyan on black, black pictures on the toolbar) are only readable on these backgrounds.
namespace StandardPalette {

// Window background and button face; the scroll-bar colour is the same grey.
inline QColor face()
{
    return QColor(239, 239, 239);
}
inline QColor scrollBar()
{
    return face();
}
inline QColor buttonText()
{
    return QColor(0, 0, 0);
}
// Disabled text: 3.9:1 on white.
inline QColor grayText()
{
    return QColor(128, 128, 128);
}
inline QColor base()
{
    return QColor(255, 255, 255);
}

// Every role of every colour group set, so that nothing of the desktop's palette shows through.
QPalette palette();

// Gives a window the scheme. Its controls take it over; windows of their own (dialogs, menus,
// message boxes) are pinned one by one.
void pin(QWidget* window);

} // namespace StandardPalette
