#include "ui/dialogs/frmHelp.h"

#include "platform/Services.h"

// TODO(help window): the text, the four links and the pointer. Until then an empty window.
frmHelp::frmHelp(Services& services, QWidget* parent) : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Help"));
}

void frmHelp::showHelp(Services& services, QWidget* parent)
{
    frmHelp help(services, parent);
    help.exec();
}
