#include "ui/main/AdLink.h"

#include "ui/HandCursor.h"

#include <QMouseEvent>

AdLink::AdLink(const QString& caption, const QFont& font, QWidget* parent)
{
    // The font before the text and the parent: laid out once, in its own face (a line edit
    // lays out its text from the start, in whatever font it has then).
    setFont(font);
    setText(caption);
    setParent(parent);
    // Read-only first: it resets the pointer to the arrow.
    setReadOnly(true);
    // Centred across, at the top like any single-line text box.
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setAccessibleName(caption);
    setCursor(HandCursor::cursor());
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
