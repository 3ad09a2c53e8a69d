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
