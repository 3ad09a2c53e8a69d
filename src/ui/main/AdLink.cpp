#include "ui/main/AdLink.h"

#include <QMouseEvent>

AdLink::AdLink(const QString& caption, QWidget* parent) : QLineEdit(caption, parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
    setAccessibleName(caption);
    setCursor(Qt::PointingHandCursor);
}

void AdLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
