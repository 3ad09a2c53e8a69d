#pragma once

#include <QProxyStyle>

#include <memory>

// The application's style, with the menu bar's extension arrow made on first use. The menu
// bar asks for that arrow as it is made, and the first picture Qt reads from a file has it
// load every image plug-in to ask whether it reads the file: some milliseconds of start-up
// for an arrow that shows only when the menus do not fit the bar.
//
// Windows' own style paints the menu bar and the message boxes in the colours of the desktop's
// theme (white), whatever the palette: there they are painted in the palette's colours, the
// program's pinned light ones, as every other style paints them.
class LazyIconStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes over base, as QProxyStyle does.
    explicit LazyIconStyle(QStyle* base);
    ~LazyIconStyle() override;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // Puts this style over the application's own. Call once the QApplication exists and
    // before any widget is made.
    static void install();

private:
    // What paints in the palette's colours where the base style paints in the theme's: the
    // classic Windows style; null over any other base style.
    std::unique_ptr<QStyle> m_paletted;
};
