#include "ui/main/frmZelmora.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    frmZelmora window;
    window.show();
    return app.exec();
}
