#pragma once

#include <QRect>

// Layouts are drawn in twips, 1/1440 inch: 15 of them make one pixel at 96 dpi.
constexpr int twips(int t)
{
    return (t >= 0 ? t + 7 : t - 7) / 15;
}

constexpr QRect twipRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
