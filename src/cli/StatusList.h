#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A list of HTTP statuses as the user writes it: "200-299,403". Each status is 100 to 599.
namespace StatusList {

// The ranges, first to last, or nothing when text is no such list.
std::optional<QList<std::pair<int, int>>> parse(const QString& text);

} // namespace StatusList
