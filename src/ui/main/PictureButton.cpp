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

void PictureButton::setPressed(bool pressed)
{
    // One sunken line: the frame takes a pixel from each edge, so the picture moves one
    // pixel down and right and looks pushed in.
    setFrameStyle(pressed ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
    setLineWidth(1);
    update();
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inside = contentsRect();
    painter.setClipRect(inside);
    painter.drawPixmap(inside.topLeft(), m_picture);
    painter.setClipping(false);
    drawFrame(&painter);
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    setPressed(true);
    event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool click = event->button() == Qt::LeftButton && m_leftPressed &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressed = false;
    // The frame stays while any button is still held on the button.
    if (event->buttons() == Qt::NoButton)
        setPressed(false);
    if (click)
        emit clicked();
}

void PictureButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click shows the frame but makes no second click: a quick
    // double click on Delete link removes one entry, not two.
    setPressed(true);
    event->accept();
}

void PictureButton::changeEvent(QEvent* event)
{
    // Disabled while held (the test run disables Test links when it starts): the release
    // never comes, so the frame goes now.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_leftPressed = false;
        setPressed(false);
    }
    QFrame::changeEvent(event);
}
