#pragma once

#include "ui/Pressable.h"

#include <QFrame>
#include <QPixmap>

// A flat picture that acts as a toolbar button: sunken while a mouse button or Space is held on
// it, a click for a left press and release over it, Space or Enter while it has the focus, no
// input at all while disabled. A dotted rectangle shows that it holds the keyboard focus.
// Assistive technology sees a push button named by its tooltip.
class PictureButton final : public QFrame, public Pressable
{
    Q_OBJECT

public:
    PictureButton(const QPixmap& picture, const QString& toolTip, QWidget* parent);

    bool isPressed() const { return frameShape() != QFrame::NoFrame; }

    void press() override;
    bool isShownPressed() const override { return isPressed(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Sunken while the mouse or Space holds it.
    void updateLook();

    QPixmap m_picture;
    bool m_leftPressed = false;
    bool m_mouseHeld = false;
    bool m_spaceHeld = false;
};
