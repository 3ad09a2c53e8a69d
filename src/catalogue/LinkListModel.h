#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

// The entries of the open catalogue, as the model the link list shows: each row holds its link
// and its description together, so the two can never get out of step. Values are kept as the
// file keeps them, one byte a character in the code page and without line breaks, so an open
// catalogue takes little more memory than its file; they are text again when asked for.
class LinkListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    // A row shows at most this many characters of its link, then an ellipsis: the whole link,
    // however long, is kept for copying, editing, testing and saving. Whatever shows a value
    // to the user bounds it so, for the widgets lay out a long unbroken line in time that
    // grows with the square of its length.
    static constexpr qsizetype shownLength = 2048;
    // text, cut to shownLength characters and an ellipsis.
    static QString shown(QStringView text);

    struct Entry
    {
        // The link's bytes, then the description's.
        QByteArray text;
        qsizetype linkSize = 0;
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
    // before they get here).
    void append(const QString& link, const QString& description);
    void replace(int row, const QString& link, const QString& description);
    void remove(int row);

    // Replaces every row at once.
    void reset(std::vector<Entry> entries = {});

    // A row's tooltip and accessible description give its link, as far as the row shows it,
    // then the row's note on a line of its own: what the last test found, say. note(row) is
    // asked each time; "" for none.
    using Note = std::function<QString(int row)>;
    void setNote(Note note);
    // The note of a row, or of every row, is different now.
    void noteChanged(int row);
    void notesChanged();

    // An entry made of values already in the code page and free of line breaks.
    static Entry entry(QByteArrayView link, QByteArrayView description);

private:
    static QString shown(QByteArrayView bytes);
    static Entry encoded(const QString& link, const QString& description);

    std::vector<Entry> m_entries;
    Note m_note;
};
