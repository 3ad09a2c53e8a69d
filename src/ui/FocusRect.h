#pragma once

#include <QPainter>
#include <QRect>

// The dotted rectangle that shows which control holds the keyboard focus. Each dot inverts
// what lies under it, so the rectangle shows on a picture's black outline as on the grey.
namespace FocusRect {

inline void draw(QPainter& painter, const QRect& rect)
{
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace FocusRect
