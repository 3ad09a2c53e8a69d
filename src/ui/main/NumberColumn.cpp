/*
 * Builds a row's label on request from the model's current count and marks.
 */
#include "ui/main/NumberColumn.h"

#include "catalogue/LinkListModel.h"

NumberColumn::NumberColumn(LinkListModel& links, QObject* parent)
    : QIdentityProxyModel(parent), m_links(links)
{
    setSourceModel(&links);
}

QVariant NumberColumn::data(const QModelIndex& index, int role) const
{
    // Other roles get nothing, where the base class would pass on the links model's own values.
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return rowText(index.row());
}

QString NumberColumn::rowText(int row) const
{
    if (row < 0 || row >= m_links.entryCount())
        return QString();
    return QString::number(row + 1) + m_links.marks(row);
}
