#pragma once

#include <QFrame>
#include <QPixmap>

// A flat picture that acts as a toolbar button: sunken while a mouse button is held on it, a
// click for a press and release over it, no input at all while disabled.
class PictureButton final : public QFrame
{
    Q_OBJECT

public:
    PictureButton(const QPixmap& picture, const QString& toolTip, QWidget* parent);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
};
