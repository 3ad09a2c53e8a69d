#include "ui/main/ProgramStart.h"

#include "ui/LazyIconStyle.h"
#include "ui/main/frmZelmora.h"

#include <QGuiApplication>

void ProgramStart::prepareApplication()
{
    // Set rather than left to follow the executable's file name, so that a renamed or
    // symlinked executable still matches its desktop entry.
    QCoreApplication::setApplicationName(desktopName());
    QGuiApplication::setDesktopFileName(desktopName());
    LazyIconStyle::install();
}

std::unique_ptr<frmZelmora> ProgramStart::openMainWindow(Services services)
{
    // Told before the window's own start-up, whose load would otherwise be the only news.
    if (const auto problem = services.programDirectory->prepare())
        services.messageBox->show(nullptr, QString(), *problem);
    return std::make_unique<frmZelmora>(std::move(services));
}
