/*
 * Builds one fixed palette by filling the active, inactive and disabled groups in a single loop,
 * then sets it on a window. Active and inactive get the same colours, so a window looks no
 * different when it loses the focus; only the disabled group departs from them, in its text,
 * field, edge and highlight colours.
 */
#include "ui/StandardPalette.h"

#include <QWidget>

namespace StandardPalette {

QPalette palette()
{
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // It starts from the application's colours, but each setColor() also marks its role as set for
    // that group, and a set role wins over an inherited one.
    QPalette p;
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? grayText() : black;
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, disabled ? grayText() : buttonText());
        p.setColor(group, QPalette::Window, face());
        p.setColor(group, QPalette::Button, face());
        // A disabled field takes the window's grey, so it no longer looks open for typing.
        p.setColor(group, QPalette::Base, disabled ? face() : base());
        p.setColor(group, QPalette::AlternateBase, QColor(247, 247, 247));
        p.setColor(group, QPalette::Light, white);
        p.setColor(group, QPalette::Midlight, QColor(202, 202, 202));
        p.setColor(group, QPalette::Mid, QColor(184, 184, 184));
        // Disabled edges are paler, 190 for 159 here and 177 for 118 in the shadow, so they stand
        // out less from the 239 of the face.
        p.setColor(group, QPalette::Dark, disabled ? QColor(190, 190, 190) : QColor(159, 159, 159));
        p.setColor(group, QPalette::Shadow,
                   disabled ? QColor(177, 177, 177) : QColor(118, 118, 118));
        p.setColor(group, QPalette::BrightText, white);
        p.setColor(group, QPalette::Highlight,
                   disabled ? QColor(145, 145, 145) : QColor(48, 140, 198));
        p.setColor(group, QPalette::HighlightedText, white);
        p.setColor(group, QPalette::Link, QColor(0, 0, 255));
        p.setColor(group, QPalette::LinkVisited, QColor(255, 0, 255));
        p.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 220));
        p.setColor(group, QPalette::ToolTipText, black);
        // Black at alpha 128 is about half transparent: over the white base it comes out near 127,
        // a mid grey.
        p.setColor(group, QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    }
    return p;
}

void pin(QWidget* window)
{
    window->setPalette(palette());
}

} // namespace StandardPalette
