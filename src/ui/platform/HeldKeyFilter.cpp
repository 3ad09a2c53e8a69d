#include "ui/platform/HeldKeyFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

HeldKeyFilter::HeldKeyFilter(QWidget* window) : QObject(window), m_window(window)
{
    // On the application: a key goes to the control that has the focus, not to the window.
    qApp->installEventFilter(this);
}

HeldKeyFilter::~HeldKeyFilter()
{
    qApp->removeEventFilter(this);
}

bool HeldKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window)
        return false;

    auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    bool fresh = true;
    if (type == QEvent::KeyRelease) {
        fresh = m_down.contains(code);
        if (fresh && !key->isAutoRepeat())
            m_down.remove(code);
    } else if (key->isAutoRepeat()) {
        fresh = m_down.contains(code);
    } else if (type == QEvent::KeyPress) {
        m_down.insert(code);
    }
    if (fresh)
        return false;
    // Accepted, so that the key neither travels on to the window nor triggers a shortcut
    // (a shortcut is tried only when the override is not accepted).
    event->accept();
    return true;
}
