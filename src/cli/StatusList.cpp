/*
 * Turns a comma-separated text into inclusive number ranges, all or nothing: one bad item, even an
 * empty one after a trailing comma, discards the ranges already gathered.
 */
#include "cli/StatusList.h"

#include <QStringList>

namespace StatusList {

namespace {

std::optional<int> status(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 100 || value > 599)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QList<std::pair<int, int>>> parse(const QString& text)
{
    QList<std::pair<int, int>> ranges;
    const QStringList items = text.split(u',');
    for (const QString& item : items) {
        const QStringList ends = item.split(u'-');
        if (ends.size() > 2)
            return std::nullopt;
        // An item without a dash splits into one part that is both ends, so "403" becomes 403 to
        // 403, while "200-" has an empty end and is refused.
        const std::optional<int> first = status(ends.first());
        const std::optional<int> last = status(ends.last());
        if (!first || !last || *last < *first)
            return std::nullopt;
        ranges.append({*first, *last});
    }
    return ranges;
}

} // namespace StatusList
