#pragma once

#include "ui/platform/Services.h"

#include <QString>

#include <memory>

class frmZelmora;

// What main() does before the event loop runs.
namespace ProgramStart {

// The name the desktop knows the program by: the class of its windows (X11's WM_CLASS, which
// the desktop entry's StartupWMClass names) and the desktop entry's file name.
inline QString desktopName()
{
    return QStringLiteral("zelmora05");
}

// Gives the running application that name, and its style. Call once the QApplication exists,
// before any window is made.
void prepareApplication();

// Readies the folder of catalogues, tells the user when it cannot be made or filled, then
// opens the main window (not yet shown) on it.
std::unique_ptr<frmZelmora> openMainWindow(Services services);

} // namespace ProgramStart
