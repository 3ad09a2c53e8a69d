#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

class QWidget;

// Lets a window be answered only by keys pressed while it is up. A window that opens while a
// key is held down (Enter on the button that opened it) would otherwise take that key's
// autorepeats, or its release, as the answer, and close before it was ever seen. While the
// filter lives, such autorepeats and releases never reach the window or its controls.
//
// An autorepeat is told by its timestamp, not only by the event's own flag: the desktop sends
// each one as a release and a press of the same moment, and X11's Qt flags the pair only when
// both have arrived together; on a busy machine the press comes apart and unflagged, and would
// pass for a new press.
class HeldKeyFilter final : public QObject
{
public:
    // Watches window's keys until the filter is destroyed; window must outlive it.
    explicit HeldKeyFilter(QWidget* window);
    ~HeldKeyFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    // Keys pressed in the window and not yet released.
    QSet<int> m_down;
    // For each key held from before, the timestamp of its last release kept from the window: a
    // press of that very moment is its autorepeat.
    QHash<int, quint64> m_heldReleased;
};
