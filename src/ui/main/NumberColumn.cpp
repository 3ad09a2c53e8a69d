#include "ui/main/NumberColumn.h"

NumberColumn::NumberColumn(QObject* parent) : QAbstractListModel(parent) {}

int NumberColumn::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_marks.size());
}

QVariant NumberColumn::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return rowText(index.row());
}

void NumberColumn::renumber(int count)
{
    beginResetModel();
    m_marks.assign(std::size_t(std::max(count, 0)), QString());
    endResetModel();
    clearOutcomes();
}

QString NumberColumn::rowText(int row) const
{
    if (row < 0 || std::size_t(row) >= m_marks.size())
        return QString();
    return QString::number(row + 1) + m_marks[std::size_t(row)];
}

void NumberColumn::appendMark(int row, QChar mark)
{
    if (row < 0 || std::size_t(row) >= m_marks.size())
        return;
    m_marks[std::size_t(row)] += mark;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

const CheckOutcome* NumberColumn::outcome(int row) const
{
    if (row < 0 || std::size_t(row) >= m_outcomes.size() || !m_outcomes[std::size_t(row)])
        return nullptr;
    return &*m_outcomes[std::size_t(row)];
}

void NumberColumn::setOutcome(int row, const CheckOutcome& outcome)
{
    if (row < 0 || std::size_t(row) >= m_marks.size())
        return;
    if (m_outcomes.size() != m_marks.size())
        m_outcomes.resize(m_marks.size());
    m_outcomes[std::size_t(row)] = outcome;
    emit outcomeChanged(row);
}

void NumberColumn::clearOutcomes()
{
    if (m_outcomes.empty())
        return;
    // Given back, not only emptied: the room is made again at the next run.
    std::vector<std::optional<CheckOutcome>>().swap(m_outcomes);
    emit outcomesCleared();
}
