/*
 * Asks for one existing file through Qt's modal dialog.
 */
#include "platform/FileOpenDialog.h"

#include <QFileDialog>

QString QtFileOpenDialog::getOpenFileName(QWidget* parent, const QString& directory,
                                          const QString& filter)
{
    // Cancelling returns a null string; the null caption selects Qt's default.
    return QFileDialog::getOpenFileName(parent, QString(), directory, filter);
}
