#pragma once

#include "interchange/ImportSource.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// The rules that turn what a source holds into catalogue entries: only links the window opens,
// each value on one line and in the code page, Add's duplicate rule, and "..." for an empty
// description.
namespace CatalogueImport {

// A value ready to store: on one line, a NUL character (which would cut the value short for
// many a program) as U+FFFD, the replacement character, as HTML reads one, and each character
// the catalogue's code page lacks given its nearest form there (converted; U+FFFD is "?").
// With strict nothing is converted: the first such character is named instead.
struct Prepared
{
    QString text;
    std::optional<char32_t> unstorable;
    bool converted = false;
    // The value held a NUL character.
    bool hadNul = false;
};
Prepared prepare(const QString& value, bool strict);

struct Report
{
    int line = 0;
    QString text;
};

// Takes entries in source order and keeps the catalogue's lines as they will be written, so
// that an import holds each entry once, in the code page, whatever its source was:
// - an entry without a link, or with a link that the window would not open (only http, https,
//   ftp and mailto addresses; no place:, javascript:, data:, file: or relative links), or with
//   a NUL character in its link, is left out and reported;
// - a link with characters the code page lacks is stored as its URI (the host as punycode,
//   the rest percent-encoded UTF-8), and a description's such characters take their nearest
//   form; the entry is reported once as converted. With strict such an entry is left out;
// - a link equal to one already kept (character for character, letter case and blanks
//   included) is a duplicate: the first is kept, the rest reported;
// - an empty description is stored as "...".
class Builder
{
public:
    using Reporter = std::function<void(const Report& report)>;

    Builder(bool strict, Reporter reporter);

    void add(const ImportSource::Entry& entry);
    // A line of the source that gave no entry.
    void leaveOut(int line, const QString& why);

    // Every kept entry's link and description line, each ended by CR LF, in the code page.
    const QByteArray& lines() const { return m_lines; }

    // The kept entries, 0 for the first, that came without a description (and so hold "..."),
    // in their order; a kept entry's link and its line in the source.
    const std::vector<qint32>& undescribed() const { return m_undescribed; }
    QString linkOfEntry(qint32 kept) const;
    int lineOfEntry(qint32 kept) const { return m_keptLines[std::size_t(kept)]; }
    // Gives kept entries new descriptions (each ready to store, as prepare() makes it).
    void describe(const std::map<qint32, QString>& descriptions);
    qsizetype entries() const { return qsizetype(m_kept.size()); }
    qsizetype duplicates() const { return m_duplicates; }
    qsizetype leftOut() const { return m_leftOut; }
    qsizetype converted() const { return m_converted; }

private:
    void report(int line, const QString& text);
    // The slot that holds the kept entry whose link has these bytes, or the empty slot where it
    // would go.
    std::size_t slotOf(QByteArrayView link) const;
    QByteArrayView linkOf(qint32 kept) const;
    void grow();

    bool m_strict;
    Reporter m_reporter;
    QByteArray m_lines;
    // Where each kept entry's link starts in m_lines, and its line in the source.
    std::vector<qsizetype> m_kept;
    std::vector<int> m_keptLines;
    std::vector<qint32> m_undescribed;
    // Open addressing over the kept entries by the hash of their links (-1: empty): a few bytes
    // an entry, where a set of strings would hold every link a second time.
    std::vector<qint32> m_slots;
    qsizetype m_duplicates = 0;
    qsizetype m_leftOut = 0;
    qsizetype m_converted = 0;
};

} // namespace CatalogueImport
