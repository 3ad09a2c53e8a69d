#include "catalogue/LinkListModel.h"

#include "catalogue/CatalogueFormat.h"
#include "catalogue/OutcomeText.h"

LinkListModel::LinkListModel(QObject* parent) : QAbstractListModel(parent) {}

int LinkListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : entryCount();
}

QVariant LinkListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= entryCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return shown(linkBytes(index.row()));
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        // The whole link as far as the row shows it: the column cuts a long one off.
        QString text = shown(linkBytes(index.row()));
        if (const CheckOutcome* found = outcome(index.row()))
            text += u'\n' + OutcomeText::line(*found);
        return text;
    }
    case MarksRole:
        return marks(index.row());
    default:
        return QVariant();
    }
}

QString LinkListModel::shown(QByteArrayView bytes)
{
    // One byte a character: the prefix is cut before anything is decoded.
    if (bytes.size() <= shownLength)
        return CatalogueFormat::decode(bytes);
    // A link of 2048 bytes is shown whole; one of 2049 gives its first 2048 characters and the
    // ellipsis.
    return CatalogueFormat::decode(bytes.first(shownLength)) + QChar(0x2026);
}

QString LinkListModel::shown(QStringView text)
{
    if (text.size() <= shownLength)
        return text.toString();
    return text.first(shownLength).toString() + QChar(0x2026);
}

QString LinkListModel::shownDescription(int row) const
{
    return shown(descriptionBytes(row));
}

// The view points into the entry's own bytes and copies nothing, so it must not be kept past a
// change or removal of that entry.
QByteArrayView LinkListModel::linkBytes(int row) const
{
    if (row < 0 || row >= entryCount())
        return {};
    const Entry& entry = m_entries[std::size_t(row)];
    return QByteArrayView(entry.text).first(entry.linkSize);
}

QByteArrayView LinkListModel::descriptionBytes(int row) const
{
    if (row < 0 || row >= entryCount())
        return {};
    const Entry& entry = m_entries[std::size_t(row)];
    return QByteArrayView(entry.text).sliced(entry.linkSize);
}

QString LinkListModel::linkAt(int row) const
{
    return CatalogueFormat::decode(linkBytes(row));
}

QString LinkListModel::descriptionAt(int row) const
{
    return CatalogueFormat::decode(descriptionBytes(row));
}

bool LinkListModel::containsLink(const QString& link) const
{
    // Every stored character is one the code page has: a link with any other equals none.
    if (CatalogueFormat::firstUnstorable(link))
        return false;
    // Encoding the wanted link once lets the loop compare raw bytes, without decoding an entry.
    const QByteArray wanted = CatalogueFormat::encode(link);
    for (const Entry& entry : m_entries) {
        if (QByteArrayView(entry.text).first(entry.linkSize) == wanted)
            return true;
    }
    return false;
}

LinkListModel::Entry LinkListModel::entry(QByteArrayView link, QByteArrayView description)
{
    Entry made;
    made.text.reserve(link.size() + description.size());
    made.text.append(link);
    made.text.append(description);
    made.linkSize = link.size();
    return made;
}

LinkListModel::Entry LinkListModel::encoded(const QString& link, const QString& description)
{
    using namespace CatalogueFormat;
    // Line breaks go before encoding, which gives the one-line bytes that entry() expects.
    return entry(encode(toOneLine(link)), encode(toOneLine(description)));
}

void LinkListModel::append(const QString& link, const QString& description)
{
    // Taken before the insertion, the count is the index the new row will have.
    const int row = entryCount();
    beginInsertRows(QModelIndex(), row, row);
    m_entries.push_back(encoded(link, description));
    endInsertRows();
    emit entriesChanged();
}

void LinkListModel::replace(int row, const QString& link, const QString& description)
{
    if (row < 0 || row >= entryCount())
        return;
    Entry& entry = m_entries[std::size_t(row)];
    Entry made = encoded(link, description);
    // Text and link size move over together, since the size is the only border between link and
    // description. Assigning the whole entry would lose its marks and outcome.
    entry.text = std::move(made.text);
    entry.linkSize = made.linkSize;
    const QModelIndex changed = index(row);
    // No roles are named, so views take every role of the row as changed.
    emit dataChanged(changed, changed);
    emit entriesChanged();
}

void LinkListModel::remove(int row)
{
    take(row);
}

LinkListModel::Entry LinkListModel::take(int row)
{
    if (row < 0 || row >= entryCount())
        return Entry();
    beginRemoveRows(QModelIndex(), row, row);
    // The entry is moved out before its slot is erased, and its block leaves the count with it;
    // insert() counts it again.
    Entry taken = std::move(m_entries[std::size_t(row)]);
    if (taken.tested)
        --m_tested;
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
    emit entriesChanged();
    return taken;
}

void LinkListModel::insert(int row, Entry entry)
{
    // A row equal to entryCount() is accepted and puts the entry at the end.
    if (row < 0 || row > entryCount())
        return;
    beginInsertRows(QModelIndex(), row, row);
    // This has to be read before the move below, which leaves entry.tested null.
    if (entry.tested)
        ++m_tested;
    m_entries.insert(m_entries.begin() + row, std::move(entry));
    endInsertRows();
    emit entriesChanged();
}

void LinkListModel::reset(std::vector<Entry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_tested = 0;
    // The new entries may bring test results of their own, so the count is made afresh.
    for (const Entry& entry : m_entries)
        m_tested += entry.tested ? 1 : 0;
    endResetModel();
}

// Makes the block on first use and counts it. The row is not checked here: callers do that first.
LinkListModel::Tested& LinkListModel::tested(int row)
{
    std::unique_ptr<Tested>& tested = m_entries[std::size_t(row)].tested;
    if (!tested) {
        tested = std::make_unique<Tested>();
        ++m_tested;
    }
    return *tested;
}

// An entry with marks "+" and no outcome keeps its block; it goes once both are empty.
void LinkListModel::dropIfUntested(Entry& entry)
{
    if (entry.tested && entry.tested->marks.isEmpty() && !entry.tested->outcome) {
        entry.tested.reset();
        --m_tested;
    }
}

template <typename Change> void LinkListModel::changeTested(Change change, const QList<int>& roles)
{
    // A count above zero also means there is at least one row, so the index of the last row below
    // is valid.
    if (m_tested == 0)
        return;
    for (Entry& entry : m_entries) {
        if (entry.tested) {
            change(*entry.tested);
            dropIfUntested(entry);
        }
    }
    // One signal spans all rows, untested ones included, instead of one per changed entry.
    emit dataChanged(index(0), index(entryCount() - 1), roles);
}

QString LinkListModel::marks(int row) const
{
    if (row < 0 || row >= entryCount() || !m_entries[std::size_t(row)].tested)
        return QString();
    return m_entries[std::size_t(row)].tested->marks;
}

void LinkListModel::appendMark(int row, QChar mark)
{
    if (row < 0 || row >= entryCount())
        return;
    tested(row).marks += mark;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {MarksRole});
}

void LinkListModel::clearMarks()
{
    changeTested([](Tested& tested) { tested.marks.clear(); }, {MarksRole});
}

const CheckOutcome* LinkListModel::outcome(int row) const
{
    if (row < 0 || row >= entryCount())
        return nullptr;
    const Tested* tested = m_entries[std::size_t(row)].tested.get();
    // The pointer leads into the entry's block, so it is good only until the outcome is cleared or
    // the entry goes.
    return tested && tested->outcome ? &*tested->outcome : nullptr;
}

void LinkListModel::setOutcome(int row, const CheckOutcome& outcome)
{
    if (row < 0 || row >= entryCount())
        return;
    tested(row).outcome = outcome;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void LinkListModel::recordFinding(int row, std::optional<QChar> mark, const CheckOutcome& outcome)
{
    if (row < 0 || row >= entryCount())
        return;
    // The block is fetched once for both parts: marks "+" and a new mark "-" give "+-", while the
    // outcome replaces the previous one.
    Tested& found = tested(row);
    if (mark)
        found.marks += *mark;
    found.outcome = outcome;
    static const QList<int> outcomeRoles{Qt::ToolTipRole, Qt::AccessibleDescriptionRole};
    static const QList<int> markRoles{MarksRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole};
    const QModelIndex changed = index(row);
    // One signal, not one for the mark and one for the outcome: a run over thousands of rows
    // tells every view about every row.
    emit dataChanged(changed, changed, mark ? markRoles : outcomeRoles);
}

void LinkListModel::clearOutcome(int row)
{
    // outcome() being non-null proves that the block exists, so it can be used below without
    // another test.
    if (row < 0 || row >= entryCount() || !outcome(row))
        return;
    Entry& entry = m_entries[std::size_t(row)];
    entry.tested->outcome.reset();
    // This may free the block, so nothing may reach through entry.tested afterwards.
    dropIfUntested(entry);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void LinkListModel::clearOutcomes()
{
    // Entries that have marks keep their block; the others lose it in changeTested().
    changeTested([](Tested& tested) { tested.outcome.reset(); },
                 {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}
