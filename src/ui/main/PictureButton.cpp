#include "ui/main/PictureButton.h"

#include "ui/Accessibility.h"
#include "ui/FocusRect.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

PictureButton::PictureButton(const QPixmap& picture, const QString& toolTip, QWidget* parent)
    : QFrame(parent), m_picture(picture)
{
    Accessibility::setRole(this, QAccessible::PushButton);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFrameStyle(QFrame::NoFrame);
    setFocusPolicy(Qt::TabFocus);
}

void PictureButton::press()
{
    if (isEnabled())
        emit clicked();
}

void PictureButton::updateLook()
{
    const bool pressed = m_mouseHeld || m_spaceHeld;
    if (pressed == isPressed())
        return;
    // One sunken line: the frame takes a pixel from each edge, so the picture moves one
    // pixel down and right and looks pushed in.
    setFrameStyle(pressed ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
    setLineWidth(1);
    update();
    QAccessible::State changed;
    changed.pressed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inside = contentsRect();
    painter.setClipRect(inside);
    painter.drawPixmap(inside.topLeft(), m_picture);
    painter.setClipping(false);
    drawFrame(&painter);
    // Just inside the frame, over the picture's edge.
    if (hasFocus())
        FocusRect::draw(painter, inside);
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    m_mouseHeld = true;
    updateLook();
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
    m_mouseHeld = event->buttons() != Qt::NoButton;
    updateLook();
    if (click)
        emit clicked();
}

void PictureButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click shows the frame but makes no second click: a quick
    // double click on Delete link removes one entry, not two.
    m_mouseHeld = true;
    updateLook();
    event->accept();
}

void PictureButton::keyPressEvent(QKeyEvent* event)
{
    if (!isPressKey(event)) {
        // A held Space is no reason to pass its repeats on.
        if (event->key() == Qt::Key_Space && m_spaceHeld)
            event->accept();
        else
            QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->key() == Qt::Key_Space) {
        // As with the mouse, the command runs when the key is let go.
        m_spaceHeld = true;
        updateLook();
    } else {
        emit clicked();
    }
}

void PictureButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space || event->isAutoRepeat() || !m_spaceHeld) {
        QFrame::keyReleaseEvent(event);
        return;
    }
    event->accept();
    m_spaceHeld = false;
    updateLook();
    emit clicked();
}

void PictureButton::focusOutEvent(QFocusEvent* event)
{
    // Space let go elsewhere is no click.
    m_spaceHeld = false;
    updateLook();
    QFrame::focusOutEvent(event);
}

void PictureButton::changeEvent(QEvent* event)
{
    // Disabled while held (the test run disables Test links when it starts): the release
    // never comes, so the frame goes now.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_leftPressed = false;
        m_mouseHeld = false;
        m_spaceHeld = false;
        updateLook();
    }
    QFrame::changeEvent(event);
}
