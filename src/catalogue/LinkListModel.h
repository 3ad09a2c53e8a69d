#pragma once

#include "catalogue/CheckOutcome.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The entries of the open catalogue, as the model the link list shows: each row holds its link
// and its description together, and what the link tests found for it, so none of them can get
// out of step with the others; the views over it (the link list, the number column) follow it.
// Values are kept as the file keeps them, one byte a character in the code page and without
// line breaks, so an open catalogue takes little more memory than its file; they are text
// again when asked for. Marks and outcomes are never saved.
class LinkListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        // The test marks of the row's entry, "+" or "-" for each run since they last went.
        MarksRole = Qt::UserRole + 1,
    };

    // A row shows at most this many characters of its link, then an ellipsis: the whole link,
    // however long, is kept for copying, editing, testing and saving. Whatever shows a value
    // to the user bounds it so, for the widgets lay out a long unbroken line in time that
    // grows with the square of its length.
    static constexpr qsizetype shownLength = 2048;
    // text, cut to shownLength characters and an ellipsis.
    static QString shown(QStringView text);

    // What the link tests left on an entry.
    struct Tested
    {
        QString marks;
        // What the last run that reached the entry found.
        std::optional<CheckOutcome> outcome;
    };

    struct Entry
    {
        // The link's bytes, then the description's.
        QByteArray text;
        qsizetype linkSize = 0;
        // Made at the entry's first mark or outcome: an entry never tested needs no room.
        std::unique_ptr<Tested> tested;
    };

    explicit LinkListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int entryCount() const { return int(m_entries.size()); }
    // Rows that do not exist read as "".
    QString linkAt(int row) const;
    QString descriptionAt(int row) const;
    // The description as far as it is shown (see shownLength).
    QString shownDescription(int row) const;
    QByteArrayView linkBytes(int row) const;
    QByteArrayView descriptionBytes(int row) const;
    // Exact comparison: letter case and every blank count.
    bool containsLink(const QString& link) const;

    // Values are stored as the next save writes them: line breaks become blanks, and a
    // character the code page lacks becomes "?" (the editing windows refuse such characters
    // before they get here). replace() keeps the entry's marks and outcome.
    void append(const QString& link, const QString& description);
    void replace(int row, const QString& link, const QString& description);
    void remove(int row);
    // An entry taken out whole, its marks and outcome with it, to be put back later at the
    // same place (0 to entryCount()) by insert(): what undoing a deletion needs.
    Entry take(int row);
    void insert(int row, Entry entry);

    // Replaces every row at once, marks and outcomes too; entriesChanged() is not emitted.
    void reset(std::vector<Entry> entries = {});

    // The test marks of an existing row's entry ("" for none, and for other rows).
    QString marks(int row) const;
    // Appends "+" or "-" to an existing row's marks; other rows are ignored.
    void appendMark(int row, QChar mark);
    // Every entry's marks go (the entries were renumbered).
    void clearMarks();

    // The outcome of an existing row's entry; null where no run reached it. A row's tooltip
    // and accessible description give its link, as far as the row shows it, then the outcome
    // on a line of its own.
    const CheckOutcome* outcome(int row) const;
    // Records an existing row's outcome; other rows are ignored.
    void setOutcome(int row, const CheckOutcome& outcome);
    // What a test run found for an existing row, as one change: its mark, if it has one,
    // appended to the marks, and its outcome recorded. Other rows are ignored.
    void recordFinding(int row, std::optional<QChar> mark, const CheckOutcome& outcome);
    // Every entry's outcome goes (a new run begins), the marks stay.
    void clearOutcomes();
    // Forgets the outcome of an existing row's entry only (its link is another now).
    void clearOutcome(int row);

    // An entry made of values already in the code page and free of line breaks.
    static Entry entry(QByteArrayView link, QByteArrayView description);

signals:
    // An entry was added, changed or removed: what the catalogue holds is not what it held.
    // Marks and outcomes are no part of that.
    void entriesChanged();

private:
    static QString shown(QByteArrayView bytes);
    static Entry encoded(const QString& link, const QString& description);
    Tested& tested(int row);
    // Gives back the room of an entry whose marks and outcome are both gone.
    void dropIfUntested(Entry& entry);
    // Calls change(entry) on every tested entry, then tells the views.
    template <typename Change> void changeTested(Change change, const QList<int>& roles);

    std::vector<Entry> m_entries;
    // How many entries have a Tested: none in a catalogue nobody tested, so that clearing
    // marks or outcomes costs nothing however long it is.
    qsizetype m_tested = 0;
};
