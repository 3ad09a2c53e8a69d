#pragma once

#include <QProxyStyle>

// The application's style, with the menu bar's extension arrow made on first use. The menu
// bar asks for that arrow as it is made, and the first picture Qt reads from a file has it
// load every image plug-in to ask whether it reads the file: some milliseconds of start-up
// for an arrow that shows only when the menus do not fit the bar.
class LazyIconStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes over base, as QProxyStyle does.
    explicit LazyIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // Puts this style over the application's own. Call once the QApplication exists and
    // before any widget is made.
    static void install();
};
