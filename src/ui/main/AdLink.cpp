#include "ui/main/AdLink.h"

#include "ui/Accessibility.h"
#include "ui/FocusRect.h"
#include "ui/HandCursor.h"

#include <QMouseEvent>
#include <QPainter>

AdLink::AdLink(const QString& caption, const QString& address, const QFont& font, QWidget* parent)
    : m_address(address)
{
    // The font before the text and the parent: laid out once, in its own face (a line edit
    // lays out its text from the start, in whatever font it has then).
    setFont(font);
    setText(caption);
    setParent(parent);
    Accessibility::setRole(this, QAccessible::Link);
    // Read-only first: it resets the pointer to the arrow.
    setReadOnly(true);
    // Centred across, at the top like any single-line text box.
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setAccessibleName(caption);
    setAccessibleDescription(address);
    setCursor(HandCursor::cursor());
}

void AdLink::press()
{
    if (isEnabled())
        emit clicked();
}

void AdLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    // A double click opens the page once, on its first release.
    if (std::exchange(m_doubleClicked, false))
        return;
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void AdLink::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        m_doubleClicked = true;
}

void AdLink::keyPressEvent(QKeyEvent* event)
{
    if (isPressKey(event)) {
        event->accept();
        emit clicked();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void AdLink::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // A read-only box shows no caret: the dotted rectangle tells where the keyboard is.
    if (hasFocus()) {
        QPainter painter(this);
        FocusRect::draw(painter, rect());
    }
}
