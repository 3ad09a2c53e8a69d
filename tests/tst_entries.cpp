// The open catalogue's entries as one model, without a window: each entry keeps its test marks
// and outcome wherever it moves, and the number column and any proxy follow the model.
#include "catalogue/LinkListModel.h"
#include "check/OutcomeText.h"
#include "support/TestMain.h"
#include "ui/main/EntryRows.h"
#include "ui/main/NumberColumn.h"

#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTest>

namespace {

enum class Change {
    Nothing,
    RemoveFirst,
    RemoveMarked,
    Append,
    ReplaceTested,
    ClearMarks,
    ClearOutcomes,
    Reset,
};

CheckOutcome refused()
{
    return CheckOutcome::failed(CheckOutcome::Failure::ConnectionRefused);
}

CheckOutcome arrived()
{
    CheckOutcome outcome;
    outcome.arrived = true;
    outcome.httpStatus = 200;
    outcome.bytesRead = 512;
    return outcome;
}

// What the views show of each row: its number column text, and the outcome line of its tooltip
// ("" for none).
QStringList numbers(const NumberColumn& column)
{
    QStringList rows;
    for (int row = 0; row < column.rowCount(); ++row)
        rows << column.index(row, 0).data().toString();
    return rows;
}

QStringList outcomeLines(const LinkListModel& links)
{
    QStringList rows;
    for (int row = 0; row < links.rowCount(); ++row) {
        const QString tip = links.index(row).data(Qt::ToolTipRole).toString();
        rows << tip.section(u'\n', 1);
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class tst_Entries : public QObject
{
    Q_OBJECT

private slots:
    void testMarksStayWithTheirEntry_data();
    void testMarksStayWithTheirEntry();
    void entryOfAViewRow_data();
    void entryOfAViewRow();
};

void tst_Entries::testMarksStayWithTheirEntry_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("outcomes");

    const QString ok = OutcomeText::line(arrived());
    const QString no = OutcomeText::line(refused());
    // b marked "+" by a run that found it, c "-" then "+" by two runs, d reached but refused.
    QTest::newRow("as the runs left them")
        << Change::Nothing << QStringList{"a", "b", "c", "d"} << QStringList{"1", "2+", "3-+", "4"}
        << QStringList{"", "", ok, no};
    QTest::newRow("an entry above goes")
        << Change::RemoveFirst << QStringList{"b", "c", "d"} << QStringList{"1+", "2-+", "3"}
        << QStringList{"", ok, no};
    QTest::newRow("a marked entry goes") << Change::RemoveMarked << QStringList{"a", "c", "d"}
                                         << QStringList{"1", "2-+", "3"} << QStringList{"", ok, no};
    QTest::newRow("an entry is added")
        << Change::Append << QStringList{"a", "b", "c", "d", "e"}
        << QStringList{"1", "2+", "3-+", "4", "5"} << QStringList{"", "", ok, no, ""};
    QTest::newRow("a tested entry is edited")
        << Change::ReplaceTested << QStringList{"a", "b", "c2", "d"}
        << QStringList{"1", "2+", "3-+", "4"} << QStringList{"", "", ok, no};
    QTest::newRow("the marks go, the outcomes stay")
        << Change::ClearMarks << QStringList{"a", "b", "c", "d"} << QStringList{"1", "2", "3", "4"}
        << QStringList{"", "", ok, no};
    QTest::newRow("the outcomes go, the marks stay")
        << Change::ClearOutcomes << QStringList{"a", "b", "c", "d"}
        << QStringList{"1", "2+", "3-+", "4"} << QStringList{"", "", "", ""};
    QTest::newRow("new entries bring nothing along")
        << Change::Reset << QStringList{"x", "y"} << QStringList{"1", "2"} << QStringList{"", ""};
}

void tst_Entries::testMarksStayWithTheirEntry()
{
    QFETCH(Change, change);
    QFETCH(QStringList, links);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, outcomes);

    LinkListModel model;
    NumberColumn column(model);
    for (const char* link : {"a", "b", "c", "d"})
        model.append(QString::fromLatin1(link), QStringLiteral("..."));
    model.appendMark(1, u'+');
    model.appendMark(2, u'-');
    model.appendMark(2, u'+');
    model.setOutcome(2, refused());
    model.setOutcome(2, arrived());
    model.setOutcome(3, refused());
    // Rows that do not exist take nothing.
    model.appendMark(4, u'+');
    model.setOutcome(-1, arrived());

    switch (change) {
    case Change::Nothing:
        break;
    case Change::RemoveFirst:
        model.remove(0);
        break;
    case Change::RemoveMarked:
        model.remove(1);
        break;
    case Change::Append:
        model.append(QStringLiteral("e"), QStringLiteral("..."));
        break;
    case Change::ReplaceTested:
        model.replace(2, QStringLiteral("c2"), QStringLiteral("edited"));
        break;
    case Change::ClearMarks:
        model.clearMarks();
        break;
    case Change::ClearOutcomes:
        model.clearOutcomes();
        break;
    case Change::Reset: {
        std::vector<LinkListModel::Entry> entries;
        entries.push_back(LinkListModel::entry("x", "1"));
        entries.push_back(LinkListModel::entry("y", "2"));
        model.reset(std::move(entries));
        break;
    }
    }

    QStringList shownLinks;
    for (int row = 0; row < model.entryCount(); ++row)
        shownLinks << model.linkAt(row);
    QCOMPARE(shownLinks, links);
    QCOMPARE(::numbers(column), numbers);
    QCOMPARE(outcomeLines(model), outcomes);
    // After the marks and the outcomes have both gone, they can come again.
    model.clearMarks();
    model.clearOutcomes();
    model.appendMark(0, u'-');
    QCOMPARE(column.rowText(0), QStringLiteral("1-"));
}

void tst_Entries::entryOfAViewRow_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("viewRow");
    QTest::addColumn<int>("entry");

    // Entries: 0 "http://c.ru/", 1 "http://a.ru/", 2 "http://b.ru/".
    QTest::newRow("the model itself") << false << QString() << 1 << 1;
    QTest::newRow("sorted: the first row is the second entry") << true << QString() << 0 << 1;
    QTest::newRow("sorted: the last row is the first entry") << true << QString() << 2 << 0;
    QTest::newRow("sorted and filtered") << true << "b|c" << 1 << 0;
    QTest::newRow("no such row") << true << "b" << 1 << -1;
}

void tst_Entries::entryOfAViewRow()
{
    QFETCH(bool, sorted);
    QFETCH(QString, filter);
    QFETCH(int, viewRow);
    QFETCH(int, entry);

    LinkListModel links;
    links.append(QStringLiteral("http://c.ru/"), QStringLiteral("C"));
    links.append(QStringLiteral("http://a.ru/"), QStringLiteral("A"));
    links.append(QStringLiteral("http://b.ru/"), QStringLiteral("B"));
    QSortFilterProxyModel sort;
    sort.setSourceModel(&links);
    if (sorted)
        sort.sort(0);
    QSortFilterProxyModel filtered;
    filtered.setSourceModel(&sort);
    filtered.setFilterRegularExpression(filter);

    const QModelIndex index = filtered.index(viewRow, 0);
    QCOMPARE(EntryRows::entryOf(index), entry);
    QItemSelectionModel selection(&filtered);
    QCOMPARE(EntryRows::selectedEntry(selection), -1);
    selection.select(index, QItemSelectionModel::ClearAndSelect);
    QCOMPARE(EntryRows::selectedEntry(selection), entry);

    // An index of some other model stands for no entry.
    QStringListModel other({QStringLiteral("http://a.ru/")});
    QCOMPARE(EntryRows::entryOf(other.index(0)), -1);
}

ZELMORA_TEST_MAIN(tst_Entries)
#include "tst_entries.moc"
