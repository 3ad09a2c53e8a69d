/*
 * Makes a label behave as a link by sending clicked() from the mouse, the keyboard and press(),
 * the way in for assistive technology. The address is only stored and described here; opening it
 * is up to whatever is connected to the signal.
 */
#include "ui/dialogs/LabelLink.h"

#include "ui/Accessibility.h"
#include "ui/FocusRect.h"

#include <QMouseEvent>
#include <QPainter>

LabelLink::LabelLink(const QString& caption, const QString& address, QWidget* parent)
    : QLabel(caption, parent), m_address(address)
{
    Accessibility::setRole(this, QAccessible::Link);
    // Without this QLabel guesses the format, and a caption that looks like markup would be
    // rendered as rich text.
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(caption);
    setAccessibleDescription(address);
}

void LabelLink::press()
{
    // Qt withholds mouse and key input from a disabled widget, but press() is called directly, and
    // a queued call may arrive after the label was disabled.
    if (isEnabled())
        emit clicked();
}

void LabelLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Dragging off the label before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void LabelLink::keyPressEvent(QKeyEvent* event)
{
    if (isPressKey(event)) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LabelLink::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // Dotted, close around the caption.
    const QRect text = fontMetrics()
                           .boundingRect(contentsRect(), int(alignment()), this->text())
                           .adjusted(-2, 0, 2, 0)
                           .intersected(rect());
    QPainter painter(this);
    FocusRect::draw(painter, text);
}
