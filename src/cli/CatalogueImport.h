#pragma once

#include "cli/ImportSource.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules that turn what a source holds into catalogue entries: each value on one line,
// Add's duplicate rule, the code page, and "..." for an empty description.
namespace CatalogueImport {

// A value ready to store: on one line, and with replace each character that the catalogue's
// code page cannot hold made "?". Without replace, the first such character, if any.
struct Prepared
{
    QString text;
    std::optional<char32_t> unstorable;
    bool replaced = false;
};
Prepared prepare(const QString& value, bool replace);

struct Report
{
    int line = 0;
    QString text;
};

struct Result
{
    QStringList links;
    QStringList descriptions;
    // One a problem, in source order.
    QList<Report> reports;
    int duplicates = 0;
    // Left out for a character the code page cannot hold, or for having no address.
    int leftOut = 0;
    // Kept with characters made "?".
    int replaced = 0;
};

// In source order: an entry without a link, or (without replace) with a character the code
// page cannot hold, is left out and reported; then a link equal to one already kept
// (character for character, letter case and blanks included) is a duplicate: the first is
// kept, the rest reported. An empty description is stored as "...".
Result build(const QList<ImportSource::Entry>& entries, bool replace);

} // namespace CatalogueImport
