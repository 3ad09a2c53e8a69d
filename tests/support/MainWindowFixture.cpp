#include "support/MainWindowFixture.h"

#include "catalogue/OpenCatalogue.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

// QTest releases this text with delete[], which matches qstrdup. The bytes of the temporary
// QByteArray would be gone by the end of the statement.
char* toString(const WindowState& state)
{
    // Two rows "a" and "b" read "[a, b]", and no rows read "[]".
    const auto list = [](const QStringList& items) {
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    };
    // All six values go into one arg() call, which replaces in a single pass, so a link or
    // description that itself contains "%1" is not expanded.
    const QString text =
        QStringLiteral("links %1, descriptions %2, numbers %3, count \"%4\", "
                       "description box \"%5\", %6")
            .arg(list(state.links), list(state.descriptions), list(state.numbers), state.count,
                 state.description,
                 state.saved ? QStringLiteral("saved") : QStringLiteral("unsaved"));
    return qstrdup(text.toUtf8().constData());
}

MainWindowFixture::MainWindowFixture() = default;

MainWindowFixture::MainWindowFixture(const QStringList& linkLines)
{
    folder.write(QStringLiteral("link.zlmr"), catalogueBytes(linkLines));
}

MainWindowFixture::~MainWindowFixture()
{
    // Gone without a question, as no close asks it: what a test left unsaved is not the next
    // test's business.
    window.reset();
}

frmZelmora& MainWindowFixture::start()
{
    return start(folder.services());
}

frmZelmora& MainWindowFixture::start(Services services)
{
    // On a second call the new window is built before the old one is destroyed, since the
    // assignment releases the previous pointer last.
    window = std::make_unique<frmZelmora>(std::move(services));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the main window was not exposed");
    return *window;
}

QAction* MainWindowFixture::action(const char* name) const
{
    return control<QAction>(name);
}

bool MainWindowFixture::open(const QString& fileName, const QStringList& lines)
{
    folder.write(fileName, catalogueBytes(lines));
    window->catalogue().setFileName(fileName);
    return window->LoadFile();
}

QListView* MainWindowFixture::linkList() const
{
    return control<QListView>("lstLink");
}

QListView* MainWindowFixture::numberList() const
{
    return control<QListView>("lstTest");
}

QPlainTextEdit* MainWindowFixture::descriptionBox() const
{
    return control<QPlainTextEdit>("txtDesc");
}

QPoint MainWindowFixture::rowCentre(int row) const
{
    QListView* list = linkList();
    // The point is in viewport coordinates, which is why clicks are sent to the viewport and not
    // to the list. For a row scrolled out of view it lies outside the viewport; select() scrolls
    // first.
    return list->visualRect(list->model()->index(row, 0)).center();
}

void MainWindowFixture::click(int row, Qt::KeyboardModifiers keys) const
{
    QTest::mouseClick(linkList()->viewport(), Qt::LeftButton, keys, rowCentre(row));
}

void MainWindowFixture::select(int row) const
{
    QListView* list = linkList();
    list->scrollTo(list->model()->index(row, 0));
    click(row);
}

void MainWindowFixture::doubleClickAt(QPoint pos) const
{
    QWidget* viewport = linkList()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pos);
}

void MainWindowFixture::press(Qt::Key key, Qt::KeyboardModifiers modifiers) const
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the main window did not become active");
    QTest::keyClick(linkList(), key, modifiers);
}

int MainWindowFixture::topRow(QListView* list)
{
    // An empty list gives an invalid index here, whose row is -1.
    return list->indexAt(QPoint(1, 1)).row();
}

void MainWindowFixture::touchEntries() const
{
    LinkListModel& entries = window->catalogue().links();
    if (entries.entryCount() > 0) {
        entries.replace(0, entries.linkAt(0), entries.descriptionAt(0));
    } else {
        entries.append(QStringLiteral("http://touched.example/"), QString());
        entries.remove(0);
    }
}

void MainWindowFixture::mark(int row, QChar mark) const
{
    window->catalogue().links().appendMark(row, mark);
}

QStringList MainWindowFixture::links() const
{
    QStringList rows;
    const LinkListModel& entries = window->catalogue().links();
    for (int i = 0; i < entries.entryCount(); ++i)
        rows.append(entries.linkAt(i));
    return rows;
}

QStringList MainWindowFixture::descriptions() const
{
    QStringList rows;
    const LinkListModel& entries = window->catalogue().links();
    for (int i = 0; i < entries.entryCount(); ++i)
        rows.append(entries.descriptionAt(i));
    return rows;
}

QStringList MainWindowFixture::numbers() const
{
    QStringList rows;
    const auto* model = numberList()->model();
    for (int i = 0; i < model->rowCount(); ++i)
        rows.append(model->index(i, 0).data().toString());
    return rows;
}

QString MainWindowFixture::count() const
{
    return control<QLabel>("LblNumSite")->text();
}

QString MainWindowFixture::description() const
{
    // Paragraphs are separated by U+2029 in the raw text, not by a line feed, so an expected text
    // of two lines has to be written that way.
    return descriptionBox()->document()->toRawText();
}

QStringList MainWindowFixture::catalogueList() const
{
    QStringList names;
    const auto* list = control<QListWidget>("FileKatalog");
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->text());
    return names;
}

WindowState MainWindowFixture::state() const
{
    WindowState state;
    state.links = links();
    state.descriptions = descriptions();
    state.numbers = numbers();
    state.count = count();
    state.description = description();
    state.saved = window->BoolForSAve();
    return state;
}

QStringList plainNumbers(int n)
{
    QStringList rows;
    for (int i = 1; i <= n; ++i)
        rows.append(QString::number(i));
    return rows;
}

QStringList markedNumbers(int n, QChar mark)
{
    QStringList rows = plainNumbers(n);
    // For n = 2 and the mark '+' the rows become "1+" and "2+".
    for (QString& row : rows)
        row += mark;
    return rows;
}

void type(QWidget* field, const QString& text)
{
    // The character travels as the text of the event and the key stays unknown, so Cyrillic needs
    // no key code.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}
