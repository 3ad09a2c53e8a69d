#pragma once

#include <QFont>
#include <QString>

// The faces the layouts were drawn with, each followed by the free face of the same metrics
// that stands in for it where it is missing. Sizes are in pixels at 96 dpi, as the layouts
// are, so the text fits its controls whatever the screen's own resolution.
namespace Fonts {

inline QFont face(const QString& family, double points, bool bold = false, bool italic = false)
{
    const QString substitute = family == u"Times New Roman" ? QStringLiteral("Liberation Serif")
                                                            : QStringLiteral("Liberation Sans");
    QFont font;
    font.setFamilies({family, substitute});
    font.setPixelSize(qRound(points * 96 / 72));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace Fonts
