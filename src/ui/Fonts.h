#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The faces the layouts were drawn with, each with the free face of the same metrics that
// stands in for it where it is missing. Sizes are in pixels at 96 dpi, as the layouts are, so
// the text fits its controls whatever the screen's own resolution.
namespace Fonts {

// The free face of the same metrics as the named one.
inline QString substituteFor(const QString& family)
{
    return family == u"Times New Roman" ? QStringLiteral("Liberation Serif")
                                        : QStringLiteral("Liberation Sans");
}

// Whether family is among the installed faces, as QFontDatabase::families() lists them.
bool isInstalled(const QStringList& installed, const QString& family);

// The faces to ask for, best first: the named face, then its substitute. Where the named face
// is not installed and its substitute is, the substitute comes first: the text is drawn in it
// either way, and Qt, asked first for a face it does not have, would search the system's
// fallbacks for it at every size, style and script before trying the next name (a good part
// of the program's start-up).
QStringList families(const QString& family);

inline QFont face(const QString& family, double points, bool bold = false, bool italic = false)
{
    QFont font;
    font.setFamilies(families(family));
    font.setPixelSize(qRound(points * 96 / 72));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The face of what names none of its own: the dialogs' link fields, the menus, message boxes
// and tooltips, in the forms' default face, MS Sans Serif 8.25 pt. Asked for by name, as every
// other control's, so that it is the same everywhere: left to the desktop, it would be whatever
// fontconfig makes of "Sans Serif", Liberation Mono on a system with only the Liberation faces.
inline QFont standard()
{
    return face(QStringLiteral("MS Sans Serif"), 8.25);
}

// Makes standard() the application's font, for every class of widget, tooltips included, over
// what the desktop's theme gave. Call once the QApplication exists, before any window is made.
void applyStandard();

} // namespace Fonts
