#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A catalogue as it stands in a file: the title line, then link and description lines.
struct Catalogue
{
    // Absent when the file holds no line at all: the window then keeps the title it had.
    std::optional<QString> title;
    QStringList links;
    // Index-parallel to links; one row shorter when the file ends with a link line.
    QStringList descriptions;
};
