#pragma once

#include <QFrame>
#include <QPixmap>

// A flat picture that acts as a toolbar button: sunken while a mouse button is held on it, a
// click for a left press and release over it, no input at all while disabled.
class PictureButton final : public QFrame
{
    Q_OBJECT

public:
    PictureButton(const QPixmap& picture, const QString& toolTip, QWidget* parent);

    bool isPressed() const { return frameShape() != QFrame::NoFrame; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setPressed(bool pressed);

    QPixmap m_picture;
    bool m_leftPressed = false;
};
