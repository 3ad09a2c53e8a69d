/*
 * Starts the application, opens its main window and runs the event loop; the window is declared
 * after the application and so is destroyed before it.
 */
#include "ui/main/ProgramStart.h"
#include "ui/main/frmZelmora.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const std::unique_ptr<QApplication> app = ProgramStart::startApplication(argc, argv);
    ProgramStart::prepareApplication();
    const std::unique_ptr<frmZelmora> window = ProgramStart::openMainWindow(Services::qt());
    window->show();
    return app->exec();
}
