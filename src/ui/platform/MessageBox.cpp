#include "ui/platform/MessageBox.h"

#include "ui/StandardPalette.h"
#include "ui/platform/HeldKeyFilter.h"

#include <QMessageBox>

QString MessageBox::defaultTitle()
{
    return QStringLiteral("Zelmora05");
}

namespace {

int run(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::NoIcon, title.isNull() ? MessageBox::defaultTitle() : title, text,
                    buttons, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setDefaultButton(defaultButton);
    // Texts quote file names and links from swapped catalogues: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    // In the scheme of the windows it speaks for.
    StandardPalette::pin(&box);
    // A box that follows an answer given with Enter opens while Enter is still down.
    new HeldKeyFilter(&box);
    return box.exec();
}

} // namespace

void QtMessageBox::show(QWidget* parent, const QString& title, const QString& text)
{
    run(parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtMessageBox::ask(QWidget* parent, const QString& title, const QString& text)
{
    return run(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}
