#include "cli/CatalogueImport.h"

#include "catalogue/CatalogueFormat.h"
#include "cli/Messages.h"

#include <QHash>

namespace CatalogueImport {

namespace {

const QString emptyDescription = QStringLiteral("...");

bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QString codePageReport(const QString& link, const char* part, char32_t character)
{
    return QStringLiteral("%1 in its %2 cannot be stored in Windows-1251: entry %3 left out "
                          "(--replace stores such characters as \"?\")")
        .arg(Messages::character(character), QLatin1String(part), Messages::printable(link));
}

} // namespace

Prepared prepare(const QString& value, bool replace)
{
    Prepared prepared;
    prepared.text =
        value.contains(u'\r') || value.contains(u'\n') ? CatalogueFormat::toOneLine(value) : value;
    // Every ASCII character is in the code page: most links need no closer look.
    if (isAscii(prepared.text))
        return prepared;
    std::optional<char32_t> unstorable = CatalogueFormat::firstUnstorable(prepared.text);
    if (!replace) {
        prepared.unstorable = unstorable;
        return prepared;
    }
    while (unstorable) {
        QString found;
        if (*unstorable > 0xFFFF) {
            const char32_t one[1] = {*unstorable};
            found = QString::fromUcs4(one, 1);
        } else {
            found = QChar(char16_t(*unstorable));
        }
        prepared.text.replace(found, QStringLiteral("?"));
        prepared.replaced = true;
        unstorable = CatalogueFormat::firstUnstorable(prepared.text);
    }
    return prepared;
}

Result build(const QList<ImportSource::Entry>& entries, bool replace)
{
    Result result;
    result.links.reserve(entries.size());
    result.descriptions.reserve(entries.size());
    // Link -> its entry number and source line, for the duplicate rule.
    QHash<QString, std::pair<qsizetype, int>> kept;
    kept.reserve(entries.size());
    for (const ImportSource::Entry& entry : entries) {
        const Prepared link = prepare(entry.link, replace);
        if (link.text.isEmpty()) {
            result.reports.append({entry.line, QStringLiteral("a link without an address: left "
                                                              "out")});
            ++result.leftOut;
            continue;
        }
        Prepared description = prepare(entry.description, replace);
        if (link.unstorable || description.unstorable) {
            result.reports.append(
                link.unstorable
                    ? Report{entry.line, codePageReport(link.text, "link", *link.unstorable)}
                    : Report{entry.descriptionLine,
                             codePageReport(link.text, "description", *description.unstorable)});
            ++result.leftOut;
            continue;
        }
        const auto first = kept.constFind(link.text);
        if (first != kept.constEnd()) {
            result.reports.append(
                {entry.line, QStringLiteral("%1 is already entry %2 (line %3): left out")
                                 .arg(Messages::printable(link.text))
                                 .arg(first->first + 1)
                                 .arg(first->second)});
            ++result.duplicates;
            continue;
        }
        if (link.replaced || description.replaced) {
            result.reports.append(
                {link.replaced ? entry.line : entry.descriptionLine,
                 QStringLiteral("entry %1 kept with characters outside Windows-1251 as \"?\"")
                     .arg(Messages::printable(link.text))});
            ++result.replaced;
        }
        kept.insert(link.text, {result.links.size(), entry.line});
        result.links.append(link.text);
        result.descriptions.append(description.text.isEmpty() ? emptyDescription
                                                              : description.text);
    }
    return result;
}

} // namespace CatalogueImport
