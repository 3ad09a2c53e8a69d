#include "interchange/CatalogueImport.h"

#include "catalogue/AddressRule.h"
#include "catalogue/CatalogueFormat.h"
#include "interchange/Messages.h"

#include <QHashFunctions>

#include <cstring>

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

QString strictReport(const QString& link, const char* part, char32_t character)
{
    return QStringLiteral("%1 in its %2 cannot be stored in Windows-1251: entry %3 left out "
                          "(without --strict it is converted)")
        .arg(Messages::character(character), QLatin1String(part), Messages::printable(link));
}

} // namespace

Prepared prepare(const QString& value, bool strict)
{
    Prepared prepared;
    prepared.text =
        value.contains(u'\r') || value.contains(u'\n') ? CatalogueFormat::toOneLine(value) : value;
    if (prepared.text.contains(QChar(u'\0'))) {
        prepared.text.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
        prepared.hadNul = true;
    }
    // Every ASCII character is in the code page: most values need no closer look.
    if (isAscii(prepared.text))
        return prepared;
    const std::optional<char32_t> unstorable = CatalogueFormat::firstUnstorable(prepared.text);
    if (!unstorable)
        return prepared;
    if (strict) {
        prepared.unstorable = unstorable;
        return prepared;
    }
    prepared.text = CatalogueFormat::nearestForm(prepared.text);
    prepared.converted = true;
    return prepared;
}

Builder::Builder(bool strict, Reporter reporter)
    : m_strict(strict), m_reporter(std::move(reporter)), m_slots(1024, -1)
{
}

void Builder::report(int line, const QString& text)
{
    if (m_reporter)
        m_reporter(Report{line, text});
}

void Builder::leaveOut(int line, const QString& why)
{
    report(line, why);
    ++m_leftOut;
}

QByteArrayView Builder::linkOf(qint32 kept) const
{
    const qsizetype start = m_kept[std::size_t(kept)];
    const char* data = m_lines.constData() + start;
    // A stored link holds no line break: its line ends at the first CR.
    const void* end = std::memchr(data, '\r', std::size_t(m_lines.size() - start));
    return QByteArrayView(data, static_cast<const char*>(end) - data);
}

std::size_t Builder::slotOf(QByteArrayView link) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = qHash(link) & mask;; slot = (slot + 1) & mask) {
        const qint32 kept = m_slots[slot];
        if (kept < 0 || linkOf(kept) == link)
            return slot;
    }
}

void Builder::grow()
{
    std::vector<qint32> table(m_slots.size() * 2, -1);
    const std::size_t mask = table.size() - 1;
    for (qint32 kept = 0; kept < qint32(m_kept.size()); ++kept) {
        std::size_t slot = qHash(linkOf(kept)) & mask;
        while (table[slot] >= 0)
            slot = (slot + 1) & mask;
        table[slot] = kept;
    }
    m_slots = std::move(table);
}

void Builder::add(const ImportSource::Entry& entry)
{
    QString link = entry.link.contains(u'\r') || entry.link.contains(u'\n')
                       ? CatalogueFormat::toOneLine(entry.link)
                       : entry.link;
    if (link.isEmpty()) {
        leaveOut(entry.line, QStringLiteral("a link without an address: left out"));
        return;
    }
    // Handed to a browser or a mail program, such a link would be cut short at the NUL.
    if (link.contains(QChar(u'\0'))) {
        leaveOut(entry.line, QStringLiteral("%1 left out: it holds a NUL character (U+0000)")
                                 .arg(Messages::printable(link)));
        return;
    }
    // What the window would not open, a catalogue does not hold.
    const Result<QUrl> check = AddressRule::check(link);
    if (!check) {
        leaveOut(entry.line,
                 QStringLiteral("%1 left out: %2").arg(Messages::printable(link), check.error()));
        return;
    }
    bool linkConverted = false;
    if (!isAscii(link)) {
        if (const auto unstorable = CatalogueFormat::firstUnstorable(link)) {
            if (m_strict) {
                leaveOut(entry.line, strictReport(link, "link", *unstorable));
                return;
            }
            // The same address in ASCII: punycode for the host, percent-encoded UTF-8 for the
            // rest.
            link = check->toString(QUrl::FullyEncoded);
            linkConverted = true;
        }
    }
    const Prepared description = prepare(entry.description, m_strict);
    if (description.unstorable) {
        leaveOut(entry.descriptionLine, strictReport(link, "description", *description.unstorable));
        return;
    }

    const QByteArray bytes = CatalogueFormat::encode(link);
    if (m_kept.size() * 2 >= m_slots.size())
        grow();
    const std::size_t slot = slotOf(bytes);
    if (const qint32 first = m_slots[slot]; first >= 0) {
        report(entry.line, QStringLiteral("%1 is already entry %2 (line %3): left out")
                               .arg(Messages::printable(link))
                               .arg(first + 1)
                               .arg(m_keptLines[std::size_t(first)]));
        ++m_duplicates;
        return;
    }
    if (linkConverted || description.converted) {
        const QString nearest = description.hadNul
                                    ? QStringLiteral("its description in the nearest form (a "
                                                     "NUL character as \"?\")")
                                    : QStringLiteral("its description in the nearest form");
        const QString how =
            linkConverted && description.converted
                ? QStringLiteral("stored as %1, %2").arg(Messages::printable(link), nearest)
            : linkConverted ? QStringLiteral("stored as %1").arg(Messages::printable(link))
                            : nearest;
        report(entry.line, QStringLiteral("%1: kept for Windows-1251, %2")
                               .arg(Messages::printable(entry.link), how));
        ++m_converted;
    }
    m_slots[slot] = qint32(m_kept.size());
    if (description.text.isEmpty())
        m_undescribed.push_back(qint32(m_kept.size()));
    m_kept.push_back(m_lines.size());
    m_keptLines.push_back(entry.line);
    m_lines += bytes;
    m_lines += "\r\n";
    CatalogueFormat::appendEncoded(m_lines, description.text.isEmpty() ? emptyDescription
                                                                       : description.text);
    m_lines += "\r\n";
}

QString Builder::linkOfEntry(qint32 kept) const
{
    return CatalogueFormat::decode(linkOf(kept));
}

void Builder::describe(const std::map<qint32, QString>& descriptions)
{
    if (descriptions.empty())
        return;
    QByteArray lines;
    lines.reserve(m_lines.size());
    for (qint32 kept = 0; kept < qint32(m_kept.size()); ++kept) {
        const qsizetype start = m_kept[std::size_t(kept)];
        const qsizetype end =
            kept + 1 < qint32(m_kept.size()) ? m_kept[std::size_t(kept) + 1] : m_lines.size();
        const auto given = descriptions.find(kept);
        const QByteArrayView link = linkOf(kept);
        m_kept[std::size_t(kept)] = lines.size();
        if (given == descriptions.end()) {
            lines += QByteArrayView(m_lines).sliced(start, end - start);
            continue;
        }
        lines += link;
        lines += "\r\n";
        CatalogueFormat::appendEncoded(lines, given->second);
        lines += "\r\n";
    }
    m_lines = std::move(lines);
}

} // namespace CatalogueImport
