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
    const quint64 time = key->timestamp();
    // A press at the moment a held key's release was kept back repeats that key. An event
    // without a time (0) is none the desktop sent, and never counts as one.
    const auto repeatsHeld = [&] {
        const auto released = m_heldReleased.constFind(code);
        return time != 0 && released != m_heldReleased.constEnd() && *released == time;
    };
    bool fresh = true;
    if (type == QEvent::KeyRelease) {
        fresh = m_down.contains(code);
        if (fresh && !key->isAutoRepeat())
            m_down.remove(code);
        if (!fresh)
            m_heldReleased.insert(code, time);
    } else if (!m_down.contains(code) && (key->isAutoRepeat() || repeatsHeld())) {
        fresh = false;
    } else if (type == QEvent::KeyPress) {
        m_down.insert(code);
        m_heldReleased.remove(code);
    }
    if (fresh)
        return false;
    // Accepted, so that the key neither travels on to the window nor triggers a shortcut
    // (a shortcut is tried only when the override is not accepted).
    event->accept();
    return true;
}
