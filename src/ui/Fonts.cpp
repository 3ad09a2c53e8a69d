#include "ui/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QToolTip>

#include <algorithm>

bool Fonts::isInstalled(const QStringList& installed, const QString& family)
{
    // A face that several foundries make is listed once for each, as "Family [Foundry]".
    const QString withFoundry = family + QStringLiteral(" [");
    return std::any_of(installed.cbegin(), installed.cend(), [&](const QString& name) {
        return name.compare(family, Qt::CaseInsensitive) == 0 ||
               name.startsWith(withFoundry, Qt::CaseInsensitive);
    });
}

QStringList Fonts::families(const QString& family)
{
    // Asked once per face: the installed faces do not change while the program runs.
    static QHash<QString, QStringList> known;
    const auto found = known.constFind(family);
    if (found != known.cend())
        return *found;

    const QString substitute = substituteFor(family);
    const QStringList installed = QFontDatabase::families();
    const bool stands = !isInstalled(installed, family) && isInstalled(installed, substitute);
    QStringList order = stands ? QStringList{substitute, family} : QStringList{family, substitute};
    known.insert(family, order);
    return order;
}

void Fonts::applyStandard()
{
    // Without a class, the font replaces the theme's fonts for the menus, tooltips and every
    // other class; tooltips are set once more, as their theme font is looked up apart.
    const QFont font = standard();
    QApplication::setFont(font);
    QToolTip::setFont(font);
}
