#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own pictures. They are compiled in as the XPM arrays under resources/ and made
// straight from those: no image reader, no plugin search, nothing read at start-up.
namespace Pictures {

// A toolbar button's picture, by the button's name ("Picture2" to "Picture8").
QPixmap toolbar(const char* name);
// The row of books, at 32 and 16 pixels.
QIcon windowIcon();
// The main window's pointing hand (the finger up) and the help window's (pointing left).
QPixmap hand();
QPixmap helpHand();

} // namespace Pictures
