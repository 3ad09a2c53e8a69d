#pragma once

#include <QGroupBox>

// A group frame drawn the classic way: an etched rectangle whose top line runs through the
// middle of the caption, on the window's own background. The desktop style's boxed and
// shaded groups would not match the option buttons laid out in it.
class EtchedFrame final : public QGroupBox
{
    Q_OBJECT

public:
    explicit EtchedFrame(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
