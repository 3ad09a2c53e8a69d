#include "ui/main/ProgramStart.h"

#include "ui/Fonts.h"
#include "ui/LazyIconStyle.h"
#include "ui/main/frmZelmora.h"

#include <QApplication>
#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler platformHandler = nullptr;

// What the user is told when the window system cannot be reached.
QByteArray noSessionMessage()
{
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    QByteArray reason;
    if (!platform.isEmpty())
        reason = "the window system \"" + platform + "\" could not be started";
    else if (x11.isEmpty() && wayland.isEmpty())
        reason = "no display is set (DISPLAY, WAYLAND_DISPLAY)";
    else
        reason = "the display " + (wayland.isEmpty() ? x11 : wayland) + " cannot be reached";
    return "zelmora05 needs a graphical session: " + reason;
}

// While the application is made: the window system's complaints are summed up in one line.
void startingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr, "%s\n", noSessionMessage().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    // The plugins' warnings before that end are what the one line says.
    if (qstrncmp(context.category ? context.category : "", "qt.qpa.", 7) == 0)
        return;
    platformHandler(type, context, message);
}

} // namespace

std::unique_ptr<QApplication> ProgramStart::startApplication(int& argc, char** argv)
{
    platformHandler = qInstallMessageHandler(startingHandler);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(platformHandler);
    return application;
}

void ProgramStart::prepareApplication()
{
    // Set rather than left to follow the executable's file name, so that a renamed or
    // symlinked executable still matches its desktop entry.
    QCoreApplication::setApplicationName(desktopName());
    QGuiApplication::setDesktopFileName(desktopName());
    LazyIconStyle::install();
    Fonts::applyStandard();
}

std::unique_ptr<frmZelmora> ProgramStart::openMainWindow(Services services)
{
    // Told before the window's own start-up, whose load would otherwise be the only news.
    if (const Result<void> prepared = services.programDirectory->prepare(); !prepared)
        services.messageBox->show(nullptr, QString(), prepared.error());
    return std::make_unique<frmZelmora>(std::move(services));
}
