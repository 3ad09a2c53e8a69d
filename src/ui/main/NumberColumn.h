#pragma once

#include "check/CheckOutcome.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

// The rows of the number column: entry i shows i + 1 followed by the test marks appended
// since the last renumbering. Only the marks are stored, so renumbering costs next to nothing
// however long the catalogue is. Beside the marks it keeps what the last run found for each
// row, until the next renumbering too.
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

    // What the last run that reached the row found; null for a row no run reached.
    const CheckOutcome* outcome(int row) const;
    // Records an existing row's outcome; other rows are ignored.
    void setOutcome(int row, const CheckOutcome& outcome);
    // Forgets every outcome (a new run begins), keeping the marks.
    void clearOutcomes();

signals:
    void outcomeChanged(int row);
    // Every row's outcome was forgotten.
    void outcomesCleared();

private:
    std::vector<QString> m_marks;
    // Made at the first run: a catalogue that is never tested needs no room for outcomes.
    std::vector<std::optional<CheckOutcome>> m_outcomes;
};
