// Find in the window: the Find window driven as a user drives it, F3 and Shift+F3, and the next
// dead link after a real test run against a server on 127.0.0.1, across the renumbering that
// Add and Delete cause.
#include "catalogue/OpenCatalogue.h"
#include "support/LocalHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"
#include "ui/main/test/LinkTestRun.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using Lines = QStringList;
using Rows = QList<int>;

namespace {

const Lines catalogue{QStringLiteral("Каталог"),
                      QStringLiteral("http://www.example.com/"),
                      QStringLiteral("Пример сайта"),
                      QStringLiteral("http://mail.example/"),
                      QStringLiteral("Почта и ЁЛКА"),
                      QStringLiteral("http://debian.org/"),
                      QStringLiteral("Debian — свободная система"),
                      QStringLiteral("http://qt.io/"),
                      QStringLiteral("Qt"),
                      QStringLiteral("http://wiki.example/"),
                      QStringLiteral("Свободная энциклопедия")};

const QString notFoundTitle = QStringLiteral("Zelmora05");

} // namespace

class tst_Find : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void findInTheWindow_data();
    void findInTheWindow();
    void notFound();
    void foundRowIsBroughtIntoView();
    void nextAndPreviousWithoutTheWindow();
    void findDuringARun();
    void nextDeadLink();
    void noDeadLink();

private:
    // The Find window, opened with Ctrl+F from the link list.
    QWidget* openFind(MainWindowFixture& f);
    // Runs Test and waits for its end.
    void runTest(MainWindowFixture& f);

    LocalHttpServer m_server;
    QString m_refused;
};

void tst_Find::initTestCase()
{
    QVERIFY(m_server.listen() != 0);
    m_server.route(QStringLiteral("/good"), LocalHttpServer::page("<html>fine</html>"));
    m_server.route(QStringLiteral("/gone"), LocalHttpServer::page("<html>gone</html>", 404));
    m_server.route(QStringLiteral("/marked"),
                   LocalHttpServer::page("<HTML><HEAD><TITLE>ERROR</TITLE></HEAD></HTML>"));
    LocalHttpServer::Response slow = LocalHttpServer::page("<html>slow</html>");
    slow.delayMs = 400;
    m_server.route(QStringLiteral("/slow"), slow);
    m_server.route(QStringLiteral("/slow2"), slow);
    m_server.route(QStringLiteral("/good5"), LocalHttpServer::page("<html>fine</html>"));
    m_server.route(QStringLiteral("/gone7"), LocalHttpServer::page("<html>gone</html>", 404));
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    m_refused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
}

void tst_Find::cleanup()
{
    verifyNoWindowLeft();
}

QWidget* tst_Find::openFind(MainWindowFixture& f)
{
    f.press(Qt::Key_F, Qt::ControlModifier);
    auto* find = f.window->findChild<QWidget*>(QStringLiteral("frmFind"));
    if (!find || !QTest::qWaitForWindowExposed(find))
        return nullptr;
    return find;
}

void tst_Find::runTest(MainWindowFixture& f)
{
    f.action("mnuTest")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->testRun().isRunning(), 20000);
}

// Each press of Find next selects the next row that holds the text, as a click selects it.
void tst_Find::findInTheWindow_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Rows>("found");

    QTest::newRow("after the selection") << 0 << "wiki" << Rows{4};
    QTest::newRow("wrapping past the end") << 3 << "EXAMPLE" << Rows{4, 0, 1, 4};
    QTest::newRow("from the top with nothing selected") << -1 << "example" << Rows{0, 1, 4};
    QTest::newRow("Cyrillic, letter case aside") << -1 << "СВОБОДНАЯ" << Rows{2, 4, 2};
    QTest::newRow("Ё as ё") << -1 << "ёлка" << Rows{1};
    QTest::newRow("in a description") << 1 << "энциклопедия" << Rows{4};
    QTest::newRow("the selected row is the only match") << 4 << "wiki" << Rows{4, 4};
}

void tst_Find::findInTheWindow()
{
    QFETCH(int, start);
    QFETCH(QString, text);
    QFETCH(Rows, found);

    MainWindowFixture f(catalogue);
    f.start();
    if (start >= 0)
        f.click(start);
    QWidget* find = openFind(f);
    QVERIFY(find);
    QCOMPARE(find->windowTitle(), QStringLiteral("Find"));
    auto* field = find->findChild<QLineEdit*>(QStringLiteral("txtFind"));
    auto* findNext = find->findChild<QPushButton*>(QStringLiteral("cmdFindNext"));
    QVERIFY(field && findNext);
    QVERIFY(field->hasFocus());
    QVERIFY(findNext->isDefault());
    // Nothing to look for yet: nothing to press.
    QVERIFY(!findNext->isEnabled());
    type(field, text);
    for (int i = 0; i < found.size(); ++i) {
        // Enter presses the default button the first time, the mouse after.
        if (i == 0)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::mouseClick(findNext, Qt::LeftButton);
        const int row = found[i];
        QCOMPARE(f.window->selectedIndex(), row);
        QCOMPARE(f.description(), f.descriptions().at(row));
        QCOMPARE(clipboardText(), f.links().at(row));
        QVERIFY(find->isVisible());
    }
    QVERIFY(f.window->BoolForSAve());
    QTest::mouseClick(find->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
    QVERIFY(!find->isVisible());
}

// Nothing found: the message, and nothing else changes; the window stays for another try.
void tst_Find::notFound()
{
    MainWindowFixture f(catalogue);
    f.start();
    f.click(2);
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));
    const WindowState before = f.state();
    QWidget* find = openFind(f);
    QVERIFY(find);
    type(find->findChild<QLineEdit*>(QStringLiteral("txtFind")), QStringLiteral("ничего"));
    f.answers.expectMessage();
    QTest::keyClick(find->findChild<QLineEdit*>(QStringLiteral("txtFind")), Qt::Key_Return);
    QCOMPARE(f.answers.pending(), 0);
    QCOMPARE(f.answers.messages, Lines{notFoundTitle + "|\"ничего\" was not found."});
    QCOMPARE(f.state(), before);
    QCOMPARE(f.window->selectedIndex(), 2);
    QCOMPARE(clipboardText(), QStringLiteral("the user's own"));
    QVERIFY(find->isVisible());
    // Escape puts the window away, and the next opening shows the text again.
    QTest::keyClick(find, Qt::Key_Escape);
    QVERIFY(!find->isVisible());
    find = openFind(f);
    QVERIFY(find);
    QCOMPARE(find->findChild<QLineEdit*>(QStringLiteral("txtFind"))->text(),
             QStringLiteral("ничего"));
    find->close();
}

// A row far down is scrolled to, and the number column stands beside it.
void tst_Find::foundRowIsBroughtIntoView()
{
    Lines lines{QStringLiteral("Long")};
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("http://site%1.example/").arg(i) << QStringLiteral("Site");
    lines[599] = QStringLiteral("http://needle.example/");
    MainWindowFixture f(lines);
    f.start();
    QWidget* find = openFind(f);
    QVERIFY(find);
    type(find->findChild<QLineEdit*>(QStringLiteral("txtFind")), QStringLiteral("needle"));
    QTest::mouseClick(find->findChild<QPushButton*>(QStringLiteral("cmdFindNext")), Qt::LeftButton);
    QCOMPARE(f.window->selectedIndex(), 299);
    QListView* list = f.linkList();
    const QRect row = list->visualRect(list->model()->index(299, 0));
    QVERIFY(list->viewport()->rect().contains(row));
    QTRY_COMPARE(MainWindowFixture::topRow(f.numberList()), MainWindowFixture::topRow(list));
    find->close();
}

// F3 and Shift+F3 step through the matches of the last text without the window; with no text
// yet, F3 opens it.
void tst_Find::nextAndPreviousWithoutTheWindow()
{
    MainWindowFixture f(catalogue);
    f.start();
    f.press(Qt::Key_F3);
    auto* find = f.window->findChild<QWidget*>(QStringLiteral("frmFind"));
    QVERIFY(find && find->isVisible());
    type(find->findChild<QLineEdit*>(QStringLiteral("txtFind")), QStringLiteral("example"));
    QTest::keyClick(find->findChild<QLineEdit*>(QStringLiteral("txtFind")), Qt::Key_Return);
    QCOMPARE(f.window->selectedIndex(), 0);
    // F3 works in the Find window too.
    QTest::keyClick(find, Qt::Key_F3);
    QCOMPARE(f.window->selectedIndex(), 1);
    QTest::mouseClick(find->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);

    f.press(Qt::Key_F3);
    QCOMPARE(f.window->selectedIndex(), 4);
    QCOMPARE(clipboardText(), QStringLiteral("http://wiki.example/"));
    f.press(Qt::Key_F3);
    QCOMPARE(f.window->selectedIndex(), 0);
    f.press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(f.window->selectedIndex(), 4);
    f.press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(f.window->selectedIndex(), 1);
    QCOMPARE(f.description(), QStringLiteral("Почта и ЁЛКА"));
    QVERIFY(!find->isVisible());
    QVERIFY(f.window->BoolForSAve());
}

// A run goes on while the user finds rows, and neither disturbs the other.
void tst_Find::findDuringARun()
{
    const QString base = m_server.base();
    MainWindowFixture f({QStringLiteral("Run"), base + "/slow", QStringLiteral("Медленно"),
                         base + "/good", QStringLiteral("Хорошо"), base + "/slow2",
                         QStringLiteral("Снова медленно")});
    f.start();
    f.action("mnuTest")->trigger();
    QVERIFY(f.window->testRun().isRunning());
    QWidget* find = openFind(f);
    QVERIFY(find);
    type(find->findChild<QLineEdit*>(QStringLiteral("txtFind")), QStringLiteral("хорошо"));
    QTest::keyClick(find->findChild<QLineEdit*>(QStringLiteral("txtFind")), Qt::Key_Return);
    QCOMPARE(f.window->selectedIndex(), 1);
    QVERIFY(f.window->testRun().isRunning());
    find->close();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->testRun().isRunning(), 20000);
    QCOMPARE(f.numbers(), (Lines{"1+", "2+", "3+"}));
    QCOMPARE(f.window->selectedIndex(), 1);
    QVERIFY(f.window->BoolForSAve());
}

// Test, then F4, Delete, F4, ...: each dead entry is found though the rows renumber, a link
// that was not fetched for what it is (ftp) is no dead one, and Edit clears an entry's verdict.
void tst_Find::nextDeadLink()
{
    const QString base = m_server.base();
    MainWindowFixture f({QStringLiteral("Dead"), base + "/good", QStringLiteral("1"),
                         base + "/gone", QStringLiteral("2"), QStringLiteral("ftp://ftp.example/"),
                         QStringLiteral("3"), m_refused, QStringLiteral("4"), base + "/good5",
                         QStringLiteral("5"), base + "/marked", QStringLiteral("6"),
                         base + "/gone7", QStringLiteral("7")});
    f.start();
    runTest(f);
    QCOMPARE(f.numbers(), (Lines{"1+", "2-", "3", "4", "5+", "6-", "7-"}));
    const auto f4 = [&f] { f.press(Qt::Key_F4); };

    f4();
    QCOMPARE(f.window->selectedIndex(), 1);
    QCOMPARE(clipboardText(), base + "/gone");
    f4();
    QCOMPARE(f.window->selectedIndex(), 3);
    f4();
    QCOMPARE(f.window->selectedIndex(), 5);
    f4();
    QCOMPARE(f.window->selectedIndex(), 6);
    f4();
    QCOMPARE(f.window->selectedIndex(), 1);

    // Delete renumbers: the marks go, the verdicts stay with their entries. Undo brings the
    // entry back with its verdict.
    f.press(Qt::Key_Delete);
    QCOMPARE(f.numbers(), plainNumbers(6));
    f.press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.links().at(1), base + "/gone");
    f4();
    QCOMPARE(f.window->selectedIndex(), 1);
    f.press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(f.links().size(), 6);
    f4();
    QCOMPARE(f.window->selectedIndex(), 2);
    QCOMPARE(f.links().at(2), m_refused);
    QVERIFY(f.linkList()->model()->index(2, 0).data(Qt::ToolTipRole).toString().contains(u'\n'));
    f.press(Qt::Key_Delete);
    f4();
    QCOMPARE(f.links().at(f.window->selectedIndex()), base + "/marked");

    // Edit makes the link another one: its verdict goes.
    f.answers.expect([](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("txtLink"))
            ->setText(QStringLiteral("http://fixed.example/"));
        ModalAnswerer::clickButton(modal, QStringLiteral("cmdAddLink"));
    });
    f.press(Qt::Key_F2);
    QCOMPARE(f.answers.pending(), 0);
    QCOMPARE(f.links().at(3), QStringLiteral("http://fixed.example/"));
    f4();
    QCOMPARE(f.links().at(f.window->selectedIndex()), base + "/gone7");
    f.press(Qt::Key_Delete);

    // Add renumbers as well; none of the dead is left.
    f.answers.expect([](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("txtLink"))
            ->setText(QStringLiteral("http://new.example/"));
        ModalAnswerer::clickButton(modal, QStringLiteral("cmdAddLink"));
    });
    f.press(Qt::Key_Insert);
    QCOMPARE(f.links().size(), 5);
    const WindowState before = f.state();
    f.answers.expectMessage();
    f4();
    QCOMPARE(f.answers.messages, Lines{notFoundTitle + "|No link was found dead."});
    QCOMPARE(f.state(), before);
}

// No run yet, or a run that found every link alive: F4 says so and changes nothing. A new run
// forgets what the last one found.
void tst_Find::noDeadLink()
{
    const QString base = m_server.base();
    MainWindowFixture f({QStringLiteral("Alive"), base + "/good", QStringLiteral("1"),
                         base + "/gone", QStringLiteral("2")});
    f.start();
    f.click(0);
    const WindowState untested = f.state();
    f.answers.expectMessage();
    f.press(Qt::Key_F4);
    QCOMPARE(f.answers.pending(), 0);
    QCOMPARE(f.state(), untested);
    QCOMPARE(f.window->selectedIndex(), 0);

    runTest(f);
    f.press(Qt::Key_F4);
    QCOMPARE(f.window->selectedIndex(), 1);
    // The dead page is back: the next run finds every link alive.
    m_server.route(QStringLiteral("/gone"), LocalHttpServer::page("<html>back</html>"));
    runTest(f);
    QCOMPARE(f.numbers(), (Lines{"1++", "2-+"}));
    f.answers.expectMessage();
    f.press(Qt::Key_F4);
    QCOMPARE(f.answers.pending(), 0);
    QCOMPARE(f.answers.messages.size(), 2);
    QCOMPARE(f.window->selectedIndex(), 1);
    m_server.route(QStringLiteral("/gone"), LocalHttpServer::page("<html>gone</html>", 404));
}

ZELMORA_TEST_MAIN(tst_Find)
#include "tst_find.moc"
