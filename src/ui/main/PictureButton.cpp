#include "ui/main/PictureButton.h"

#include <QMouseEvent>
#include <QPainter>

PictureButton::PictureButton(const QPixmap& picture, const QString& toolTip, QWidget* parent)
    : QFrame(parent), m_picture(picture)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFrameStyle(QFrame::NoFrame);
    setFocusPolicy(Qt::TabFocus);
}

void PictureButton::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The press's own button ends the pressed look; others held with it wait their turn.
    if (event->buttons() != Qt::NoButton)
        return;
    setFrameStyle(QFrame::NoFrame);
    event->accept();
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}
