/*
 * Asks for one existing file through QFileDialog's static call; the null caption leaves the title
 * to Qt.
 */
#include "ui/platform/FileOpenDialog.h"

#include <QFileDialog>

QString QtFileOpenDialog::getOpenFileName(QWidget* parent, const QString& directory,
                                          const QString& filter)
{
    // The filter's label already names its pattern.
    return QFileDialog::getOpenFileName(parent, QString(), directory, filter, nullptr,
                                        QFileDialog::HideNameFilterDetails);
}
