#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QHash>

QStringList Fonts::families(const QString& family)
{
    // Asked once per face: the installed faces do not change while the program runs.
    static QHash<QString, QStringList> known;
    const auto found = known.constFind(family);
    if (found != known.cend())
        return *found;

    const QString substitute = substituteFor(family);
    const QStringList installed = QFontDatabase::families();
    const bool stands = !installed.contains(family, Qt::CaseInsensitive) &&
                        installed.contains(substitute, Qt::CaseInsensitive);
    const QStringList order =
        stands ? QStringList{substitute, family} : QStringList{family, substitute};
    known.insert(family, order);
    return order;
}
