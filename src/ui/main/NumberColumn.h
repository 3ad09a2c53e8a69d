#pragma once

#include <QAbstractListModel>

#include <vector>

// The rows of the number column: entry i shows i + 1 followed by the test marks appended
// since the last renumbering. Only the marks are stored, so renumbering costs next to nothing
// however long the catalogue is.
class NumberColumn final : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit NumberColumn(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Rows "1" to "count", no marks.
    void renumber(int count);
    // The row's text, "" for a row that does not exist.
    QString rowText(int row) const;
    // Appends "+" or "-" to an existing row; other rows are ignored.
    void appendMark(int row, QChar mark);

private:
    std::vector<QString> m_marks;
};
