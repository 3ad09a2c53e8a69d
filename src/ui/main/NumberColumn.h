#pragma once

#include <QIdentityProxyModel>

class LinkListModel;

// The rows of the number column, a view of the open catalogue's entries: row i shows i + 1
// followed by the test marks of the entry at row i. It holds nothing of its own, so it always
// has one row per entry, and a mark stays with the entry that earned it.
class NumberColumn final : public QIdentityProxyModel
{
    Q_OBJECT

public:
    NumberColumn(LinkListModel& links, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The row's text, "" for a row that does not exist.
    QString rowText(int row) const;

private:
    LinkListModel& m_links;
};
