#include "platform/MessageBox.h"

#include "ui/StandardPalette.h"

#include <QMessageBox>

QString MessageBox::defaultTitle()
{
    return QStringLiteral("Zelmora05");
}

void QtMessageBox::show(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title.isNull() ? defaultTitle() : title, text,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    // Texts quote file names and links from swapped catalogues: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    // In the scheme of the windows it speaks for.
    StandardPalette::pin(&box);
    box.exec();
}
