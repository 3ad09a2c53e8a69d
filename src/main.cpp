#include "ui/main/ProgramStart.h"
#include "ui/main/frmZelmora.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ProgramStart::prepareApplication();
    const std::unique_ptr<frmZelmora> window = ProgramStart::openMainWindow(Services::qt());
    window->show();
    return app.exec();
}
