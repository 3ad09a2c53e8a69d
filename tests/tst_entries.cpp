// The open catalogue's entries as one model, without a window: each entry keeps its test marks
// and outcome wherever it moves, the number column and any proxy follow the model, and the
// catalogue learns of unsaved changes from the entries themselves.
#include "catalogue/OpenCatalogue.h"
#include "catalogue/OutcomeText.h"
#include "platform/ProgramDirectory.h"
#include "support/ProgramFolder.h"
#include "support/TestMain.h"
#include "ui/main/EntryRows.h"
#include "ui/main/NumberColumn.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTest>

namespace {

// Names the one edit a data row makes to the model; the switch in testMarksStayWithTheirEntry()
// turns each value into a model call.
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

// A link whose server refused the connection. Next to arrived() it gives a second, different
// outcome line, so a swapped or overwritten outcome shows up in the comparison.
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
    // Reads through index() and data(), the way a view does, so the text compared is what would be
    // painted.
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
        // Drops the first line of the tooltip and keeps the rest. A tooltip with no line break has
        // no second section, which gives the "" that stands for no outcome.
        rows << tip.section(u'\n', 1);
    }
    return rows;
}

} // namespace

// The macro has to stand outside any namespace, and before the first addColumn<Change>() and
// QFETCH, which need the type registered.
Q_DECLARE_METATYPE(Change)

class tst_Entries : public QObject
{
    Q_OBJECT

private slots:
    void testMarksStayWithTheirEntry_data();
    void testMarksStayWithTheirEntry();
    void entriesChangedComesFromTheEntries_data();
    void entriesChangedComesFromTheEntries();
    void entryOfAViewRow_data();
    void entryOfAViewRow();
};

void tst_Entries::testMarksStayWithTheirEntry_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("outcomes");

    // Expected lines come from the same function that words the outcome, so these rows check which
    // entry has which outcome, not the wording.
    const QString ok = OutcomeText::line(arrived());
    const QString no = OutcomeText::line(refused());
    // b marked "+" by a run that found it, c "-" then "+" by two runs, d reached but refused.
    QTest::newRow("as the runs left them")
        << Change::Nothing << QStringList{"a", "b", "c", "d"} << QStringList{"1", "2+", "3-+", "4"}
        << QStringList{"", "", ok, no};
    // Row numbers are counted afresh while marks travel with the entry: b was "2+" and is now
    // "1+", c was "3-+" and is now "2-+".
    QTest::newRow("an entry above goes")
        << Change::RemoveFirst << QStringList{"b", "c", "d"} << QStringList{"1+", "2-+", "3"}
        << QStringList{"", ok, no};
    QTest::newRow("a marked entry goes") << Change::RemoveMarked << QStringList{"a", "c", "d"}
                                         << QStringList{"1", "2-+", "3"} << QStringList{"", ok, no};
    QTest::newRow("an entry is added")
        << Change::Append << QStringList{"a", "b", "c", "d", "e"}
        << QStringList{"1", "2+", "3-+", "4", "5"} << QStringList{"", "", ok, no, ""};
    // A replace in the model changes the link and description only: c2 keeps the "-+" and the
    // outcome that c had.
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
    // Built while the model is still empty, so every number it shows later depends on its
    // following the model.
    NumberColumn column(model);
    for (const char* link : {"a", "b", "c", "d"})
        model.append(QString::fromLatin1(link), QStringLiteral("..."));
    model.appendMark(1, u'+');
    model.appendMark(2, u'-');
    model.appendMark(2, u'+');
    // Marks add up, but an outcome is replaced: row 2 is refused first and then arrives, and only
    // the second is expected in its tooltip.
    model.setOutcome(2, refused());
    model.setOutcome(2, arrived());
    model.setOutcome(3, refused());
    // Rows that do not exist take nothing.
    model.appendMark(4, u'+');
    // The four rows are 0 to 3, so 4 lies just past the end and -1 just before the start.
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
        // The new entry takes row 4, the row that was marked above before it existed. The expected
        // "5" without a plus shows that the early mark was not kept for it.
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
    // The fetched variable numbers hides the helper of the same name; the leading :: reaches the
    // function.
    QCOMPARE(::numbers(column), numbers);
    QCOMPARE(outcomeLines(model), outcomes);
    // After the marks and the outcomes have both gone, they can come again.
    model.clearMarks();
    model.clearOutcomes();
    // Row 0 exists after every change. A leftover mark would show here: after RemoveFirst, b would
    // read "1+-" instead of "1-".
    model.appendMark(0, u'-');
    QCOMPARE(column.rowText(0), QStringLiteral("1-"));
}

void tst_Entries::entriesChangedComesFromTheEntries_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("told");

    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("an entry added") << "append" << true;
    QTest::newRow("an entry edited") << "replace" << true;
    QTest::newRow("an entry deleted") << "remove" << true;
    QTest::newRow("a row that does not exist edited") << "replace past the end" << false;
    QTest::newRow("a test mark") << "mark" << false;
    QTest::newRow("a test outcome") << "outcome" << false;
    QTest::newRow("the marks renumbered away") << "clear" << false;
    QTest::newRow("the file saved") << "save" << false;
    QTest::newRow("the file read again") << "load" << false;
}

// What the window's saved state takes for an edit it did not make: each change of what a save
// writes, and nothing else.
void tst_Entries::entriesChangedComesFromTheEntries()
{
    QFETCH(QString, change);
    QFETCH(bool, told);

    ProgramFolder folder;
    folder.write(QStringLiteral("link.zlmr"), catalogueBytes({"T", "http://a.ru/", "A"}));
    FixedProgramDirectory directory(folder.path(), folder.statePath());
    OpenCatalogue catalogue(directory);
    catalogue.setFileName(QStringLiteral("link.zlmr"));
    QSignalSpy read(&catalogue, &OpenCatalogue::entriesRead);
    QSignalSpy written(&catalogue, &OpenCatalogue::written);
    QVERIFY(catalogue.load());
    QCOMPARE(read.size(), 1);

    LinkListModel& links = catalogue.links();
    QSignalSpy changed(&links, &LinkListModel::entriesChanged);
    if (change == u"append")
        links.append(QStringLiteral("http://b.ru/"), QStringLiteral("B"));
    else if (change == u"replace")
        links.replace(0, QStringLiteral("http://a.ru/"), QStringLiteral("A"));
    else if (change == u"replace past the end")
        links.replace(1, QStringLiteral("http://a.ru/"), QStringLiteral("A"));
    else if (change == u"remove")
        links.remove(0);
    else if (change == u"mark")
        links.appendMark(0, u'+');
    else if (change == u"outcome")
        links.setOutcome(0, arrived());
    else if (change == u"clear")
        links.clearMarks();
    else if (change == u"save")
        QVERIFY(catalogue.save());
    else if (change == u"load")
        QVERIFY(catalogue.load());
    QCOMPARE(changed.isEmpty(), !told);
    QCOMPARE(written.size(), change == u"save" ? 1 : 0);
    QCOMPARE(read.size(), change == u"load" ? 2 : 1);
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
    // Sorted, the links run a, b, c, which are entries 1, 2, 0. The filter hides a, so view row 1
    // is c, entry 0.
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
    // Without this call the proxy keeps the order of its source.
    if (sorted)
        sort.sort(0);
    QSortFilterProxyModel filtered;
    // Two proxies are stacked, so an index must be mapped through both to reach its entry.
    filtered.setSourceModel(&sort);
    filtered.setFilterRegularExpression(filter);

    const QModelIndex index = filtered.index(viewRow, 0);
    QCOMPARE(EntryRows::entryOf(index), entry);
    // And back: the entry's row in the view, none for an entry the filter hides.
    if (entry >= 0)
        QCOMPARE(EntryRows::indexOf(filtered, entry), index);
    // Entry 1 is the link with a, which neither "b" nor "b|c" matches, so each filter used here
    // hides it.
    if (!filter.isEmpty())
        QVERIFY(!EntryRows::indexOf(filtered, 1).isValid());
    // Three entries end at 2, so 3 has no row in any view.
    QVERIFY(!EntryRows::indexOf(filtered, 3).isValid());
    QItemSelectionModel selection(&filtered);
    QCOMPARE(EntryRows::selectedEntry(selection), -1);
    // In the "no such row" case the index is invalid and nothing becomes selected, so -1 is
    // expected again.
    selection.select(index, QItemSelectionModel::ClearAndSelect);
    QCOMPARE(EntryRows::selectedEntry(selection), entry);

    // An index of some other model stands for no entry.
    QStringListModel other({QStringLiteral("http://a.ru/")});
    // Row 0 exists in the catalogue and the text equals entry 1's link, so only the model behind
    // the index can tell it apart.
    QCOMPARE(EntryRows::entryOf(other.index(0)), -1);
}

// The Q_OBJECT class is declared in this .cpp, so the moc output has to be included after it.
ZELMORA_TEST_MAIN(tst_Entries)
#include "tst_entries.moc"
