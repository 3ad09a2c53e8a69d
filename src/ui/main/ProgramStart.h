#pragma once

#include "ui/platform/Services.h"

#include <QString>

#include <memory>

class QApplication;
class frmZelmora;

// What main() does before the event loop runs.
namespace ProgramStart {

// The name the desktop knows the program by: the class of its windows (X11's WM_CLASS, which
// the desktop entry's StartupWMClass names) and the desktop entry's file name.
inline QString desktopName()
{
    return QStringLiteral("zelmora05");
}

// Makes the application. Where no graphical session can be reached (no display set, or one
// that does not answer), says so in one line and ends the process with status 1, where the
// window system's plugin would abort it with a page about reinstalling.
std::unique_ptr<QApplication> startApplication(int& argc, char** argv);

// Gives the running application that name, and its style. Call once the QApplication exists,
// before any window is made.
void prepareApplication();

// Readies the folder of catalogues, tells the user when it cannot be made or filled, then
// opens the main window (not yet shown) on it.
std::unique_ptr<frmZelmora> openMainWindow(Services services);

} // namespace ProgramStart
