#include "ui/main/EtchedFrame.h"

#include <QPainter>

namespace {

// Where the caption starts, and the gap the top line leaves on either side of it.
constexpr int captionLeft = 8;
constexpr int captionGap = 1;

} // namespace

EtchedFrame::EtchedFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

void EtchedFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int lineY = metrics.height() / 2;
    const int right = width() - 2;
    const int bottom = height() - 2;

    // Etched: a shadow line with a light line one pixel below and to the right of it.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(0, lineY, right, bottom - lineY);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(1, lineY + 1, right - 1, lineY + 1);
    painter.drawLine(1, lineY + 1, 1, bottom - 1);
    painter.drawLine(0, bottom + 1, right + 1, bottom + 1);
    painter.drawLine(right + 1, lineY, right + 1, bottom + 1);

    const QString caption = title();
    if (caption.isEmpty())
        return;
    const QRect text(captionLeft, 0, metrics.horizontalAdvance(caption), metrics.height());
    painter.fillRect(text.adjusted(-captionGap, 0, captionGap, 0), palette().window());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, caption);
}
