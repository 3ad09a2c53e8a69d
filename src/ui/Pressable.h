#pragma once

#include <QKeyEvent>

// A control that runs one command when it is clicked. The keyboard and assistive technology
// press it the same way.
class Pressable
{
public:
    // Runs the command as a click does; nothing while the control is disabled.
    virtual void press() = 0;
    // The control shows its pressed look.
    virtual bool isShownPressed() const { return false; }

    // Space, Enter or Return on its own, the first of a held key only: one command per stroke.
    static bool isPressKey(const QKeyEvent* event)
    {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        return !event->isAutoRepeat() && modifiers == Qt::NoModifier &&
               (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
    }

protected:
    ~Pressable() = default;
};
