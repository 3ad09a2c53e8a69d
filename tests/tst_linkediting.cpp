// Adding, editing and deleting entries through the real Add and Edit windows, opened from the
// Links menu and from the toolbar, on catalogue files in a scratch program directory.
#include "catalogue/CatalogueFormat.h"
#include "catalogue/OpenCatalogue.h"
#include "support/LocalHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"
#include "ui/main/NumberColumn.h"
#include "ui/main/PictureButton.h"
#include "ui/main/edit/DroppedLink.h"
#include "ui/main/edit/LinkEditor.h"
#include "ui/main/frmZelmora.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using Lines = QStringList;

namespace {

// Drives the main window's Add, Edit and Delete commands and checks what the list, descriptions,
// numbers, count and saved flag show afterwards. A test builds a MainWindowFixture from catalogue
// lines, queues a handler with answers.expect for a window about to open, and then gives the
// command by menu, toolbar, key, drop or paste. The handlers have to be queued first, because the
// dialog is dealt with while the command is still running; they fill the fields and leave the
// button press to pressLater(). Many tests take a WindowState before the command, change in it
// what the command may touch, and compare the whole. The undo, drop and paste tests reuse the same
// helpers.
const QString countPrefix = QStringLiteral("Всего ссылок:  ");
// Compared with what answers.messages has recorded: by its beginning in addRefused(), as a whole
// in linkDropped().
const QString duplicateMessage = QStringLiteral("Zelmora05|Сайт уже существует");
// Expected when Add is confirmed with an empty link that no entry has yet; unlike the duplicate
// message, it appears when the dialog is already closed.
const QString fillLinkMessage = QStringLiteral("Wrong Data|Fill Link");

// Three entries, the second stored with the empty description's "...".
const Lines threeEntries{QStringLiteral("Каталог"),     QStringLiteral("http://a.example/"),
                         QStringLiteral("Первый сайт"), QStringLiteral("http://b.example/"),
                         QStringLiteral("..."),         QStringLiteral("http://c.example/"),
                         QStringLiteral("Третий сайт")};

// The values are used as indexes: run() looks up its menu and button names by them, and
// nothingSelected_data() passes them through an int column. A new or moved value needs the same
// change in both arrays of run().
enum class Command { Add, Edit, Delete };

// The Add and the Edit dialog name their fields alike, so one lookup serves both. findChild()
// gives null if no child has this name and this type.
QLineEdit* linkField(QWidget* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("txtLink"));
}

// toPlainText() on this field reports line breaks as \n, whatever form they were pasted in; keys()
// counts on that when it compares with "one\ntwo".
QPlainTextEdit* descriptionField(QWidget* dialog)
{
    return dialog->findChild<QPlainTextEdit*>(QStringLiteral("txtDesc"));
}

// Two names matter in both dialogs: cmdAddLink confirms (ADD or EDIT), Command1 leaves without
// changing the catalogue.
QPushButton* button(QWidget* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Presses a dialog button once the answer has returned, so that a message box the press opens
// gets its own answer.
void pressLater(QWidget* dialog, const char* name)
{
    // A zero timer fires when the event loop next runs, so the handler has returned by then. The
    // button is looked up now and is also the timer's context object: were it destroyed first, the
    // click would be dropped instead of reaching a dead widget.
    QTimer::singleShot(0, button(dialog, name), &QPushButton::click);
}

// Replaces a field's text as a user would: select all, delete, then type, or paste what
// cannot be typed key by key (line breaks, characters outside the basic plane).
void enter(QWidget* field, const QString& text)
{
    // Null and empty differ here, and the data rows depend on it. QString() leaves the field as
    // the dialog filled it, while "" goes on and clears it: in editReplacesEntry_data() the first
    // keeps an entry's link, the second empties a description so that "..." is stored.
    if (text.isNull())
        return;
    // Key events go straight to the given field, so this works without moving the focus there
    // first.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    // An empty text counts as typeable, since all_of holds when there is nothing to test; the
    // field is then simply left cleared. A text such as "one\r\ntwo" fails isPrint() at the break,
    // and an emoji fails because it is stored as two surrogates, so both take the paste branch.
    const bool typeable = std::all_of(text.begin(), text.end(),
                                      [](QChar c) { return c.isPrint() && !c.isSurrogate(); });
    if (typeable) {
        type(field, text);
    } else {
        // This overwrites the clipboard. addAppendsEntry() compares the clipboard with what it
        // held before the dialog opened, so its rows have to stay with text that can be typed.
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    }
}

// Runs a command from its menu item or its toolbar button; returns once it has finished.
void run(const MainWindowFixture& program, Command command, bool viaToolbar)
{
    // Both arrays follow the order of Command: Edit is 1 and gives "mnuEDIT" or "Picture6".
    static const char* const actions[] = {"mnuADD", "mnuEDIT", "mnuDelete"};
    static const char* const buttons[] = {"Picture4", "Picture6", "Picture7"};
    const int i = int(command);
    if (viaToolbar)
        QTest::mouseClick(program.control<PictureButton>(buttons[i]), Qt::LeftButton);
    else
        program.action(actions[i])->trigger();
}

// Both fields go through enter(), so a null link or description leaves that field alone. Nothing
// is confirmed here; the caller still has to press a button.
void fill(QWidget* dialog, const QString& link, const QString& description)
{
    enter(linkField(dialog), link);
    enter(descriptionField(dialog), description);
}

// Every link and description of a catalogue's lines.
Lines linksOf(const Lines& lines)
{
    Lines result;
    for (qsizetype i = 1; i < lines.size(); i += 2)
        result.append(lines[i]);
    return result;
}
Lines descriptionsOf(const Lines& lines)
{
    Lines result;
    for (qsizetype i = 1; i < lines.size(); i += 2)
        result.append(i + 1 < lines.size() ? lines[i + 1] : QString());
    return result;
}

} // namespace

class tst_LinkEditing : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void dialogsOpenReadyToType_data();
    void dialogsOpenReadyToType();
    void addAppendsEntry_data();
    void addAppendsEntry();
    void addRefused_data();
    void addRefused();
    void addLeftWithoutAdding_data();
    void addLeftWithoutAdding();
    void editReplacesEntry_data();
    void editReplacesEntry();
    void editChangesNothing_data();
    void editChangesNothing();
    void deleteRemovesEntry_data();
    void deleteRemovesEntry();
    void nothingSelected_data();
    void nothingSelected();
    void keys_data();
    void keys();
    void lineBreaksBecomeBlanks_data();
    void lineBreaksBecomeBlanks();
    void saveAfterEditsWritesWhatIsShown();
    void longLinksStayWhole();
    void entryTooLongToEditStaysAsItIs();
    void undoAndRedo_data();
    void undoAndRedo();
    void savedFollowsEveryChange_data();
    void savedFollowsEveryChange();
    void linkDropped_data();
    void linkDropped();
    void nothingToDrop_data();
    void nothingToDrop();
    void linkPasted_data();
    void linkPasted();
    void longLinkRefused_data();
    void longLinkRefused();
    void titleFetched_data();
    void titleFetched();
    void userComesBeforeTheTitle_data();
    void userComesBeforeTheTitle();
};

// Qt Test calls this by its name after each row of each test, so the check falls on the row that
// has just run and not on the whole test at the end.
void tst_LinkEditing::cleanup()
{
    verifyNoWindowLeft();
}

void tst_LinkEditing::dialogsOpenReadyToType_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("viaToolbar");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("description");
    QTest::addColumn<Lines>("tabOrder");
    QTest::addColumn<QString>("linkAfterTyping");

    // The first name is the widget that has the focus on opening, the rest follow by Tab. Edit
    // goes through the same four widgets in exactly the reverse order, beginning at Command1.
    const Lines addOrder{"txtLink", "txtDesc", "cmdAddLink", "Command1"};
    const Lines editOrder{"Command1", "cmdAddLink", "txtDesc", "txtLink"};
    QTest::newRow("Add from the menu") << false << false << "AddLink"
                                       << "http://"
                                       << "" << addOrder << "http://x";
    QTest::newRow("Add from the toolbar") << false << true << "AddLink"
                                          << "http://"
                                          << "" << addOrder << "http://x";
    // Entry 2 is stored with "...", and so it shows; the key goes to Cancel.
    QTest::newRow("Edit from the menu") << true << false << "Edit Link"
                                        << "http://b.example/"
                                        << "..." << editOrder << "http://b.example/";
    QTest::newRow("Edit from the toolbar") << true << true << "Edit Link"
                                           << "http://b.example/"
                                           << "..." << editOrder << "http://b.example/";
}

// Opens the same dialog twice and notes everything about both openings before comparing anything.
// The second opening is the one that shows whether text or focus left over from the first is
// reset.
void tst_LinkEditing::dialogsOpenReadyToType()
{
    QFETCH(bool, edit);
    QFETCH(bool, viaToolbar);
    QFETCH(QString, title);
    QFETCH(QString, link);
    QFETCH(QString, description);
    QFETCH(Lines, tabOrder);
    QFETCH(QString, linkAfterTyping);

    MainWindowFixture program(threeEntries);
    program.start();
    program.select(1);
    const Command command = edit ? Command::Edit : Command::Add;

    struct Opening
    {
        QWidget* dialog = nullptr;
        QString title, link, description, linkAfterTyping;
        Lines focusChain;
        QSize clientSize;
        QRect confirmGeometry;
        QString linkFace;
        int linkPixels = 0;
    };
    Opening openings[2];
    // The handler writes through a reference into the array, which outlives the run() that calls
    // it. Comparisons wait until both rounds are done.
    for (Opening& seen : openings) {
        program.answers.expect([&seen](QWidget* dialog) {
            seen.dialog = dialog;
            seen.title = dialog->windowTitle();
            seen.link = linkField(dialog)->text();
            // QFontInfo describes the font that is really used after matching, whereas the field's
            // QFont would only repeat what was asked for.
            const QFontInfo linkFace(linkField(dialog)->font());
            seen.linkFace = linkFace.family();
            seen.linkPixels = linkFace.pixelSize();
            seen.description = descriptionField(dialog)->toPlainText();
            // The window is asked for at once; the focus arrives with its activation.
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            // A key typed at once goes after "http://", not over it.
            type(QApplication::focusWidget(), QStringLiteral("x"));
            // Read separately from seen.link, which was taken before the key was typed; the pair
            // shows that the old text was there and what the key did to it.
            seen.linkAfterTyping = linkField(dialog)->text();
            seen.clientSize = dialog->size();
            seen.confirmGeometry = button(dialog, "cmdAddLink")->geometry();
            // Walk the tab order with the Tab key; the walk leaves the focus elsewhere, which
            // the next opening must not inherit.
            for (int i = 0; i < 4; ++i) {
                // The name is noted before Tab is pressed, so the first one in the chain is the
                // widget that had the focus when the dialog opened.
                QWidget* focus = QApplication::focusWidget();
                seen.focusChain.append(focus ? focus->objectName() : QStringLiteral("(none)"));
                // Without a focus widget the key goes to the dialog itself, so the walk goes on
                // and the chain shows "(none)" rather than the test crashing.
                QTest::keyClick(focus ? focus : dialog, Qt::Key_Tab);
            }
            // Four Tabs over four widgets have come round to the start, so one more is needed to
            // leave the focus in a wrong place. Add, for instance, is closed with the focus in
            // txtDesc; if the next opening kept it, its chain would begin there instead of at
            // txtLink.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            dialog->close();
        });
        run(program, command, viaToolbar);
    }
    QCOMPARE(program.answers.pending(), 0);

    for (const Opening& seen : openings) {
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.link, link);
        QCOMPARE(seen.description, description);
        QCOMPARE(seen.focusChain, tabOrder);
        QCOMPARE(seen.linkAfterTyping, linkAfterTyping);
        QCOMPARE(seen.clientSize, QSize(312, 269));
        QCOMPARE(seen.confirmGeometry.topLeft(), QPoint(36, edit ? 217 : 220));
        // The link field in the forms' default face, MS Sans Serif 8.25 pt or its stand-in.
        QVERIFY2(QStringList({"MS Sans Serif", "Liberation Sans"}).contains(seen.linkFace),
                 qPrintable(seen.linkFace));
        // 8.25 pt at 96 dots per inch is 8.25 × 96 / 72 = 11 pixels.
        QCOMPARE(seen.linkPixels, 11);
    }
    // One window, reused.
    QCOMPARE(openings[1].dialog, openings[0].dialog);
}

void tst_LinkEditing::addAppendsEntry_data()
{
    QTest::addColumn<Lines>("catalogue");
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("viaToolbar");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("storedDescription");

    // A null link leaves the field as the dialog opened it.
    QTest::newRow("untouched http://")
        << threeEntries << false << false << QString() << "Новый сайт"
        << "Новый сайт";
    QTest::newRow("differs only in letter case")
        << threeEntries << false << true << "http://A.example/"
        << "case"
        << "case";
    QTest::newRow("leading blank") << threeEntries << false << false << " http://a.example/"
                                   << "blank"
                                   << "blank";
    QTest::newRow("trailing blank") << threeEntries << false << true << "http://a.example/ "
                                    << "blank"
                                    << "blank";
    QTest::newRow("no trailing slash") << threeEntries << false << false << "http://a.example"
                                       << "slash"
                                       << "slash";
    QTest::newRow("empty description is stored as ...")
        << threeEntries << false << true << "http://d.example/"
        << ""
        << "...";
    // The catalogue column still describes link.zlmr here; the entry goes into the mail catalogue
    // that the test writes itself. The web prefix is offered there too and is accepted when left
    // as it is.
    QTest::newRow("mail catalogue, untouched http://")
        << threeEntries << true << false << QString() << ""
        << "...";
    // One line is a title without entries, so the new entry becomes the first and the count goes
    // from 0 to 1.
    QTest::newRow("empty catalogue")
        << Lines{QStringLiteral("Пусто")} << false << true << "http://first.example/"
        << "Первый"
        << "Первый";
}

// Takes the window's state before Add and changes links, descriptions, numbers, count and saved
// flag in the copy. The shown description is left as it was, because adding must not move the
// selection.
void tst_LinkEditing::addAppendsEntry()
{
    QFETCH(Lines, catalogue);
    QFETCH(bool, mail);
    QFETCH(bool, viaToolbar);
    QFETCH(QString, link);
    QFETCH(QString, description);
    QFETCH(QString, storedDescription);

    const Lines mailCatalogue{QStringLiteral("Почта"), QStringLiteral("ivan@example.com"),
                              QStringLiteral("Иван")};
    MainWindowFixture program(catalogue);
    // Written for all rows and before start(), so that it is in place when optMail is clicked;
    // rows without mail leave it unopened.
    program.folder.write(QStringLiteral("mail.zlmr"), catalogueBytes(mailCatalogue));
    program.start();
    if (mail)
        QTest::mouseClick(program.control<QRadioButton>("optMail"), Qt::LeftButton);
    if (mail)
        QCOMPARE(program.links(), Lines{QStringLiteral("ivan@example.com")});
    // The empty catalogue has no row 0 to select or mark. For the others the mark is set so that
    // its disappearance can be seen: after Add the numbers are expected plain.
    if (!program.links().isEmpty()) {
        program.select(0);
        program.mark(0, u'+');
    }
    const WindowState before = program.state();
    // Read before the dialog opens and compared at the end: adding an entry must leave the user's
    // clipboard alone.
    const QString clipboard = QGuiApplication::clipboard()->text();
    const int selected = program.window->selectedIndex();

    QString opensWith;
    QString opensWithDescription;
    program.answers.expect([&](QWidget* dialog) {
        opensWith = linkField(dialog)->text();
        opensWithDescription = descriptionField(dialog)->toPlainText();
        fill(dialog, link, description);
        pressLater(dialog, "cmdAddLink");
    });
    run(program, Command::Add, viaToolbar);
    QCOMPARE(program.answers.pending(), 0);

    QCOMPARE(opensWith, QStringLiteral("http://"));
    QCOMPARE(opensWithDescription, QString());
    WindowState expected = before;
    expected.links.append(link.isNull() ? QStringLiteral("http://") : link);
    expected.descriptions.append(storedDescription);
    // Plain numbers for the new length, so the "+" set on row 0 is gone as well. From three
    // entries there are four afterwards, and the count reads 4.
    expected.numbers = plainNumbers(int(expected.links.size()));
    expected.count = countPrefix + QString::number(expected.links.size());
    expected.saved = false;
    QCOMPARE(program.state(), expected);
    QCOMPARE(program.window->selectedIndex(), selected);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

// staysOpen says whether the dialog survives the refusal. It does for a duplicate and for
// characters that cannot be stored, keeping what was typed; it does not for a plain empty link.
void tst_LinkEditing::addRefused_data()
{
    QTest::addColumn<Lines>("catalogue");
    QTest::addColumn<bool>("viaToolbar");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("staysOpen");

    Lines withEmptyLink = threeEntries;
    withEmptyLink.insert(3, QString());
    withEmptyLink.insert(4, QStringLiteral("no link"));

    QTest::newRow("link of an existing entry") << threeEntries << false << "http://b.example/"
                                               << "again" << duplicateMessage << true;
    QTest::newRow("link of an existing entry, from the toolbar")
        << threeEntries << true << "http://c.example/"
        << "" << duplicateMessage << true;
    // Together with the next row this fixes the order of the checks. An empty link is first looked
    // up among the existing entries: if one has an empty link too, it is a duplicate and the
    // dialog stays; if none has, Fill Link is reported and the text is lost.
    QTest::newRow("empty link") << threeEntries << false << ""
                                << "is lost" << fillLinkMessage << false;
    QTest::newRow("empty link when an entry has an empty link")
        << withEmptyLink << true << ""
        << "twice" << duplicateMessage << true;
    // The emoji takes two UTF-16 units but has to be reported as one character with its full code,
    // U+1F600, not as half of a pair.
    QTest::newRow("emoji in the description")
        << threeEntries << false << "http://e.example/" << QStringLiteral("smile \U0001F600")
        << QStringLiteral("Wrong Data|The description holds the character \"\U0001F600\" "
                          "(U+1F600)")
        << true;
    QTest::newRow("Chinese in the link")
        << threeEntries << true << QStringLiteral("http://例子.example/") << "desc"
        << QStringLiteral("Wrong Data|The link holds the character \"例\" (U+4F8B)") << true;
}

// Queues the windows in the order they appear: the dialog, the message box, and the dialog once
// more if it stays open. Then a further Add checks that nothing typed in the refused attempt is
// kept for the next.
void tst_LinkEditing::addRefused()
{
    QFETCH(Lines, catalogue);
    QFETCH(bool, viaToolbar);
    QFETCH(QString, link);
    QFETCH(QString, description);
    QFETCH(QString, message);
    QFETCH(bool, staysOpen);

    MainWindowFixture program(catalogue);
    program.start();
    program.mark(2, u'-');
    const WindowState before = program.state();
    // Noted by the first handler so that the second, which is given the message box, can still ask
    // whether the dialog behind it is visible.
    QWidget* dialog = nullptr;
    bool openAtMessage = false;
    QString keptLink;
    QString keptDescription;

    program.answers.expect([&](QWidget* modal) {
        dialog = modal;
        fill(modal, link, description);
        pressLater(modal, "cmdAddLink");
    });
    program.answers.expect([&](QWidget* box) {
        openAtMessage = dialog->isVisible();
        program.answers.answerMessage(box);
    });
    // Queued just for the rows where the dialog comes back after the message. If it were queued
    // for the others, nothing would use it up and pending() would not reach 0.
    if (staysOpen) {
        program.answers.expect([&](QWidget* modal) {
            keptLink = linkField(modal)->text();
            keptDescription = descriptionField(modal)->toPlainText();
            pressLater(modal, "Command1");
        });
    }
    run(program, Command::Add, viaToolbar);
    QCOMPARE(program.answers.pending(), 0);

    QCOMPARE(program.answers.messages.size(), 1);
    // Compared by the beginning, since the rows for unstorable characters give just the first part
    // of the message.
    QVERIFY2(program.answers.messages[0].startsWith(message),
             qPrintable(program.answers.messages[0]));
    QCOMPARE(openAtMessage, staysOpen);
    if (staysOpen) {
        QCOMPARE(keptLink, link);
        QCOMPARE(keptDescription, description);
    }
    // Nothing is added; leaving the dialog still refreshes the count and drops the marks.
    WindowState expected = before;
    // before was taken with a "-" on row 2. Leaving the dialog redraws the numbers, so that mark
    // is gone though no entry was added; everything else must be the same.
    expected.numbers = plainNumbers(int(before.links.size()));
    QCOMPARE(program.state(), expected);

    // The next opening starts afresh.
    QString nextLink, nextDescription;
    program.answers.expect([&](QWidget* modal) {
        nextLink = linkField(modal)->text();
        nextDescription = descriptionField(modal)->toPlainText();
        modal->close();
    });
    // Uses the other way in from the one just tested, so the fields have to be reset whether Add
    // comes from the menu or from the toolbar.
    run(program, Command::Add, !viaToolbar);
    QCOMPARE(nextLink, QStringLiteral("http://"));
    QCOMPARE(nextDescription, QString());
}

// The rows with unsaved changes show that leaving the dialog keeps the saved flag at whatever it
// was; with a saved catalogue alone, code that always set it to true would pass too.
void tst_LinkEditing::addLeftWithoutAdding_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("savedBefore");

    QTest::newRow("Cancel") << "Cancel" << true;
    QTest::newRow("Cancel with unsaved changes") << "Cancel" << false;
    QTest::newRow("close button") << "close" << true;
    QTest::newRow("close button with unsaved changes") << "close" << false;
    QTest::newRow("Escape does nothing, then Cancel") << "Escape" << true;
}

void tst_LinkEditing::addLeftWithoutAdding()
{
    QFETCH(QString, way);
    QFETCH(bool, savedBefore);

    MainWindowFixture program(threeEntries);
    program.start();
    if (!savedBefore)
        program.touchEntries();
    program.mark(0, u'+');
    program.mark(0, u'-');
    program.mark(2, u'+');
    const WindowState before = program.state();

    bool openAfterEscape = false;
    program.answers.expect([&](QWidget* dialog) {
        fill(dialog, QStringLiteral("http://typed.example/"), QStringLiteral("typed"));
        if (way == u"close") {
            dialog->close();
            return;
        }
        if (way == u"Escape") {
            QTest::keyClick(linkField(dialog), Qt::Key_Escape);
            QTest::keyClick(descriptionField(dialog), Qt::Key_Escape);
            openAfterEscape = dialog->isVisible();
        }
        pressLater(dialog, "Command1");
    });
    QString nextLink, nextDescription;
    program.answers.expect([&](QWidget* dialog) {
        nextLink = linkField(dialog)->text();
        nextDescription = descriptionField(dialog)->toPlainText();
        dialog->close();
    });
    run(program, Command::Add, false);
    // Only the marks are gone.
    WindowState expected = before;
    expected.numbers = plainNumbers(3);
    QCOMPARE(program.state(), expected);
    if (way == u"Escape")
        QVERIFY(openAfterEscape);

    run(program, Command::Add, true);
    QCOMPARE(program.answers.pending(), 0);
    QCOMPARE(nextLink, QStringLiteral("http://"));
    QCOMPARE(nextDescription, QString());
}

void tst_LinkEditing::editReplacesEntry_data()
{
    QTest::addColumn<Lines>("catalogue");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("viaToolbar");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("storedLink");
    QTest::addColumn<QString>("storedDescription");

    // Dropping the last line takes away the third entry's description and leaves its link, a
    // catalogue of six lines in place of seven.
    Lines lastWithoutDescription = threeEntries;
    lastWithoutDescription.removeLast();

    // A null field is left as the dialog opened it.
    QTest::newRow("new link and description") << threeEntries << 0 << false << "http://new.example/"
                                              << "Новое описание"
                                              << "http://new.example/"
                                              << "Новое описание";
    QTest::newRow("description emptied") << threeEntries << 2 << true << QString() << ""
                                         << "http://c.example/"
                                         << "...";
    // Edit accepts a link that another entry has, where Add refuses it. Afterwards the first two
    // entries hold the same link.
    QTest::newRow("link of another entry")
        << threeEntries << 1 << false << "http://a.example/" << QString() << "http://a.example/"
        << "...";
    QTest::newRow("entry without a description row")
        << lastWithoutDescription << 2 << true << QString() << "now described"
        << "http://c.example/"
        << "now described";
    // The description opens empty and is not touched, and confirming still stores "...": Edit
    // gives the entry a description even when just the link was changed.
    QTest::newRow("entry without a description row, left empty")
        << lastWithoutDescription << 2 << false << "http://c2.example/" << QString()
        << "http://c2.example/"
        << "...";
}

// Compares the opened fields with the catalogue's lines and then the window's state with the one
// before. In contrast to Add, numbers and count are left unchanged in the expected state, so the
// marks have to survive.
void tst_LinkEditing::editReplacesEntry()
{
    QFETCH(Lines, catalogue);
    QFETCH(int, row);
    QFETCH(bool, viaToolbar);
    QFETCH(QString, link);
    QFETCH(QString, description);
    QFETCH(QString, storedLink);
    QFETCH(QString, storedDescription);

    MainWindowFixture program(catalogue);
    program.start();
    program.select(row);
    // One mark on the first entry and one on the edited entry. Where row is 0 both go to the same
    // entry, one after the other.
    program.mark(0, u'+');
    program.mark(row, u'-');
    const WindowState before = program.state();

    QString opensWith, opensWithDescription, clipboard;
    program.answers.expect([&](QWidget* dialog) {
        opensWith = linkField(dialog)->text();
        opensWithDescription = descriptionField(dialog)->toPlainText();
        fill(dialog, link, description);
        // Read after fill(), which may itself paste and so replace the clipboard; read earlier,
        // the comparison could blame Edit for what the helper did.
        clipboard = QGuiApplication::clipboard()->text();
        pressLater(dialog, "cmdAddLink");
    });
    run(program, Command::Edit, viaToolbar);
    QCOMPARE(program.answers.pending(), 0);

    QCOMPARE(opensWith, linksOf(catalogue)[row]);
    QCOMPARE(opensWithDescription, descriptionsOf(catalogue)[row]);
    // The marks stay, on the edited entry too.
    WindowState expected = before;
    expected.links[row] = storedLink;
    expected.descriptions[row] = storedDescription;
    // The edited entry is the selected one, so the description shown in the main window has to
    // follow the change.
    expected.description = storedDescription;
    expected.saved = false;
    QCOMPARE(program.state(), expected);
    QCOMPARE(program.window->selectedIndex(), row);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

// way and message together choose the path through the test: leave at once, press EDIT and be
// refused silently (empty message), or press EDIT and get a message box first.
void tst_LinkEditing::editChangesNothing_data()
{
    QTest::addColumn<bool>("viaToolbar");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("way");

    QTest::newRow("Cancel") << false << QString() << "changed"
                            << ""
                            << "Cancel";
    QTest::newRow("close button") << true << "http://changed.example/" << QString() << ""
                                  << "close";
    // Add answers an empty link with Fill Link and closes; Edit shows no message and simply stays
    // open with the text as typed.
    QTest::newRow("EDIT with the link emptied") << false << ""
                                                << "changed"
                                                << ""
                                                << "EDIT, then Cancel";
    QTest::newRow("emoji in the link")
        << true << QStringLiteral("http://\U0001F600.example/") << QString()
        << QStringLiteral("Wrong Data|The link holds the character \"\U0001F600\" (U+1F600)")
        << "EDIT, then Cancel";
    QTest::newRow("Chinese in the description")
        << false << QString() << QStringLiteral("描述")
        << QStringLiteral("Wrong Data|The description holds the character \"描\" (U+63CF)")
        << "EDIT, then Cancel";
}

// Whichever way the dialog is left, the state must equal the one before in full: entries, marks,
// count, shown description and saved flag.
void tst_LinkEditing::editChangesNothing()
{
    QFETCH(bool, viaToolbar);
    QFETCH(QString, link);
    QFETCH(QString, description);
    QFETCH(QString, message);
    QFETCH(QString, way);

    MainWindowFixture program(threeEntries);
    program.start();
    program.select(2);
    program.mark(2, u'+');
    const WindowState before = program.state();

    QString keptLink, keptDescription;
    bool openAfterEdit = false;
    const bool pressEdit = way.startsWith(u"EDIT");
    // Captures by reference, so it compares with the texts as they are when it is called. The
    // first handler has to store them before that.
    const auto stillOpenWithText = [&](QWidget* dialog) {
        return dialog->isVisible() && linkField(dialog)->text() == keptLink &&
               descriptionField(dialog)->toPlainText() == keptDescription;
    };
    program.answers.expect([&](QWidget* dialog) {
        fill(dialog, link, description);
        // Read back from the fields rather than taken from the row, because a null in the row
        // means that the dialog's own text is still there.
        keptLink = linkField(dialog)->text();
        keptDescription = descriptionField(dialog)->toPlainText();
        if (way == u"Cancel") {
            pressLater(dialog, "Command1");
        } else if (way == u"close") {
            dialog->close();
        } else if (message.isEmpty()) {
            // No message box comes between: the press is seen through at once.
            button(dialog, "cmdAddLink")->click();
            // Worth checking right here since click() works synchronously: had EDIT closed the
            // dialog, it would be invisible by now. In the branch with a message the same click
            // would block on the box, so there pressLater() is used and the check waits for the
            // next handler.
            openAfterEdit = stillOpenWithText(dialog);
            pressLater(dialog, "Command1");
        } else {
            pressLater(dialog, "cmdAddLink");
        }
    });
    // A message adds two windows to answer: the box and then the dialog behind it, which must
    // still be open with its text before Command1 leaves it.
    if (!message.isEmpty()) {
        program.answers.expect([&](QWidget* box) { program.answers.answerMessage(box); });
        program.answers.expect([&](QWidget* dialog) {
            openAfterEdit = stillOpenWithText(dialog);
            pressLater(dialog, "Command1");
        });
    }
    run(program, Command::Edit, viaToolbar);
    QCOMPARE(program.answers.pending(), 0);

    if (message.isEmpty()) {
        QVERIFY(program.answers.messages.isEmpty());
    } else {
        QCOMPARE(program.answers.messages.size(), 1);
        QVERIFY2(program.answers.messages[0].startsWith(message),
                 qPrintable(program.answers.messages[0]));
    }
    if (pressEdit)
        QVERIFY(openAfterEdit);
    QCOMPARE(program.state(), before);
}

void tst_LinkEditing::deleteRemovesEntry_data()
{
    QTest::addColumn<Lines>("catalogue");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("viaToolbar");

    Lines lastWithoutDescription = threeEntries;
    lastWithoutDescription.removeLast();

    QTest::newRow("middle entry") << threeEntries << 1 << false;
    QTest::newRow("first entry") << threeEntries << 0 << true;
    QTest::newRow("last entry") << threeEntries << 2 << false;
    // The first three lines are the title and one entry. Deleting it leaves an empty catalogue,
    // with a count of 0 and no numbers.
    QTest::newRow("only entry") << threeEntries.mid(0, 3) << 0 << true;
    QTest::newRow("entry before one without a description row")
        << lastWithoutDescription << 1 << false;
    // The entry to go has a link but no description line, so a delete that always took two lines
    // would reach past the end.
    QTest::newRow("entry without a description row") << lastWithoutDescription << 2 << true;
}

// No dialog comes between: Delete acts at once, and the test queues no answer.
void tst_LinkEditing::deleteRemovesEntry()
{
    QFETCH(Lines, catalogue);
    QFETCH(int, row);
    QFETCH(bool, viaToolbar);

    MainWindowFixture program(catalogue);
    program.start();
    program.select(row);
    program.mark(0, u'+');
    // Taken before the delete and changed afterwards to what is expected. The mark on row 0 is
    // part of it, which is why the numbers are replaced as a whole.
    WindowState expected = program.state();

    run(program, Command::Delete, viaToolbar);

    expected.links.removeAt(row);
    expected.descriptions.removeAt(row);
    // With nothing selected the description shown is a single blank, not an empty string.
    expected.description = QStringLiteral(" ");
    expected.numbers = plainNumbers(int(expected.links.size()));
    expected.count = countPrefix + QString::number(expected.links.size());
    expected.saved = false;
    QCOMPARE(program.state(), expected);
    // The entry that moves up into the deleted row is not selected in its place, so a second
    // Delete has no effect until the user picks an entry.
    QCOMPARE(program.window->selectedIndex(), -1);
}

void tst_LinkEditing::nothingSelected_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("viaToolbar");

    QTest::newRow("Edit from the menu") << int(Command::Edit) << false;
    QTest::newRow("Edit from the toolbar") << int(Command::Edit) << true;
    QTest::newRow("Delete from the menu") << int(Command::Delete) << false;
    QTest::newRow("Delete from the toolbar") << int(Command::Delete) << true;
}

void tst_LinkEditing::nothingSelected()
{
    QFETCH(int, command);
    QFETCH(bool, viaToolbar);

    MainWindowFixture program(threeEntries);
    program.start();
    // A delete leaves nothing selected.
    program.select(0);
    run(program, Command::Delete, false);
    QCOMPARE(program.window->selectedIndex(), -1);
    program.control<QAction>("mnuSave")->trigger();
    program.mark(1, u'+');
    const WindowState before = program.state();

    // Should a window open after all, it is noted and closed.
    bool opened = false;
    program.answers.expect([&opened](QWidget* modal) {
        opened = true;
        modal->close();
    });
    run(program, Command(command), viaToolbar);

    QVERIFY(!opened);
    QCOMPARE(before.description, QStringLiteral(" "));
    QCOMPARE(program.state(), before);
}

// Runs the same five keys against both dialogs. Key_Return is the main Enter key and Key_Enter the
// one on the keypad, and both confirm even from the many-line description field; Ctrl+Enter takes
// over typing a line break.
void tst_LinkEditing::keys_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("confirms");

    for (const bool edit : {false, true}) {
        const char* dialog = edit ? "Edit: " : "Add: ";
        QTest::addRow("%sEnter in the link field", dialog)
            << edit << "txtLink" << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::addRow("%skeypad Enter in the description field", dialog)
            << edit << "txtDesc" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::addRow("%sEnter in the description field", dialog)
            << edit << "txtDesc" << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::addRow("%sCtrl+Enter types a line break", dialog)
            << edit << "txtDesc" << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
        QTest::addRow("%sEscape in the link field does nothing", dialog)
            << edit << "txtLink" << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    }
}

// Notes whether the key alone closed the dialog. If it did not, the handler has to end the dialog
// itself, or run() would not return.
void tst_LinkEditing::keys()
{
    QFETCH(bool, edit);
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, confirms);

    MainWindowFixture program(threeEntries);
    program.start();
    program.select(1);
    // Among the rows only Ctrl+Enter has exactly this modifier; the keypad row carries
    // KeypadModifier and has to count as a plain Enter.
    const bool lineBreak = modifiers == Qt::ControlModifier;

    bool closedByKey = false;
    QString typed;
    program.answers.expect([&](QWidget* dialog) {
        // The focus moves only in the active window; on a busy machine the dialog may not be
        // active yet when it is first seen, and Enter would go to the button that has the
        // focus as it opens.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        fill(dialog, QStringLiteral("http://keys.example/"), QStringLiteral("one"));
        // Looked up as a plain QWidget because field names either the line edit or the plain text
        // edit.
        auto* target = dialog->findChild<QWidget*>(field);
        target->setFocus();
        QCOMPARE(dialog->focusWidget(), target);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Key events sent by keyClick() are handled before it returns, so visibility can be asked
        // for straight away.
        closedByKey = !dialog->isVisible();
        if (closedByKey)
            return;
        if (lineBreak) {
            // Typed behind the break to show that it went in where the cursor stood: "one", the
            // break, "two".
            type(descriptionField(dialog), QStringLiteral("two"));
            typed = descriptionField(dialog)->toPlainText();
            pressLater(dialog, "cmdAddLink");
        } else {
            pressLater(dialog, "Command1");
        }
    });
    run(program, edit ? Command::Edit : Command::Add, false);
    QCOMPARE(program.answers.pending(), 0);

    QCOMPARE(closedByKey, confirms);
    // Edit changes the selected entry at 1; Add puts the new one behind the three existing ones,
    // at index 3.
    const int row = edit ? 1 : 3;
    if (confirms || lineBreak) {
        QCOMPARE(program.window->catalogue().links().linkAt(row),
                 QStringLiteral("http://keys.example/"));
        // The break typed with Ctrl+Enter shows as "\n" in the dialog but is stored as one blank.
        QCOMPARE(program.window->catalogue().links().descriptionAt(row),
                 lineBreak ? QStringLiteral("one two") : QStringLiteral("one"));
    } else {
        QCOMPARE(program.links(), linksOf(threeEntries));
    }
    if (lineBreak)
        QCOMPARE(typed, QStringLiteral("one\ntwo"));
}

// Each line break becomes one blank, with CR LF counting as one break: "one\r\ntwo" gives one
// blank, "a\r\n\r\nb" gives two. A description that is nothing but a break is stored as a blank
// and not as "...", since it is not empty.
void tst_LinkEditing::lineBreaksBecomeBlanks_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("stored");

    for (const bool edit : {false, true}) {
        const char* dialog = edit ? "Edit: " : "Add: ";
        QTest::addRow("%sCR LF", dialog) << edit << "one\r\ntwo"
                                         << "one two";
        QTest::addRow("%sLF and lone CR", dialog) << edit << "a\nb\rc"
                                                  << "a b c";
        QTest::addRow("%sempty line between", dialog) << edit << "a\r\n\r\nb"
                                                      << "a  b";
        QTest::addRow("%sonly a line break", dialog) << edit << "\r\n"
                                                     << " ";
    }
    // The non-breaking space is a character of the code page and stays one.
    QTest::newRow("Edit: no-break space kept") << true << QStringLiteral("a\u00A0b") << "a\u00A0b";
}

// Pastes a description through Add or Edit, checks what is stored and shown, then saves and reads
// the file back.
void tst_LinkEditing::lineBreaksBecomeBlanks()
{
    QFETCH(bool, edit);
    QFETCH(QString, pasted);
    QFETCH(QString, stored);

    MainWindowFixture program(threeEntries);
    program.start();
    program.select(0);
    program.answers.expect([&](QWidget* dialog) {
        fill(dialog, QStringLiteral("http://lines.example/"), QString());
        // Set directly and not through enter(), which would type a text without breaks key by key;
        // here all rows are pasted. The link has been filled before this, so a paste there could
        // not replace the clipboard in between.
        QGuiApplication::clipboard()->setText(pasted);
        auto* description = descriptionField(dialog);
        QTest::keyClick(description, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(description, Qt::Key_V, Qt::ControlModifier);
        pressLater(dialog, "cmdAddLink");
    });
    run(program, edit ? Command::Edit : Command::Add, false);
    QCOMPARE(program.answers.pending(), 0);

    const int row = edit ? 0 : 3;
    QCOMPARE(program.window->catalogue().links().descriptionAt(row), stored);
    // Edit leaves its entry selected, so the main window shows the new description. Add selects
    // nothing new, and there is nothing to compare.
    if (edit)
        QCOMPARE(program.description(), stored);

    // What is shown is what the file gets.
    QTest::mouseClick(program.control<PictureButton>("Picture3"), Qt::LeftButton);
    // Read from the file on disk, so a line break that had slipped through would show up here as
    // shifted links and descriptions.
    const Catalogue saved = CatalogueFormat::read(program.folder.read(QStringLiteral("link.zlmr")));
    QCOMPARE(saved.links, program.links());
    QCOMPARE(saved.descriptions, program.descriptions());
}

void tst_LinkEditing::saveAfterEditsWritesWhatIsShown()
{
    // The last entry has no description line; one description holds a no-break space.
    const Lines catalogue{QStringLiteral("Каталог"),
                          QStringLiteral("http://a.example/"),
                          QStringLiteral("Первый\u00A0сайт"),
                          QStringLiteral("http://b.example/"),
                          QStringLiteral("..."),
                          QStringLiteral("http://c.example/"),
                          QStringLiteral("Третий"),
                          QStringLiteral("http://d.example/")};
    MainWindowFixture program(catalogue);
    program.start();

    // Add with a description over two lines.
    program.answers.expect([](QWidget* dialog) {
        fill(dialog, QStringLiteral("http://new.example/"),
             QStringLiteral("строка один\r\nстрока два"));
        pressLater(dialog, "cmdAddLink");
    });
    run(program, Command::Add, false);
    // Edit only the link of the first entry.
    program.select(0);
    program.answers.expect([](QWidget* dialog) {
        fill(dialog, QStringLiteral("http://a2.example/"), QString());
        pressLater(dialog, "cmdAddLink");
    });
    run(program, Command::Edit, true);
    // Delete the second.
    program.select(1);
    run(program, Command::Delete, false);
    // The entry that had no description gets one.
    program.select(2);
    program.answers.expect([](QWidget* dialog) {
        fill(dialog, QString(), QStringLiteral("Четвёртый"));
        pressLater(dialog, "cmdAddLink");
    });
    run(program, Command::Edit, false);
    // And an entry with an empty description last.
    program.answers.expect([](QWidget* dialog) {
        fill(dialog, QStringLiteral("http://last.example/"), QString());
        pressLater(dialog, "cmdAddLink");
    });
    run(program, Command::Add, true);
    QCOMPARE(program.answers.pending(), 0);
    QCOMPARE(program.window->BoolForSAve(), false);

    program.control<QAction>("mnuSave")->trigger();

    QCOMPARE(program.window->BoolForSAve(), true);
    const QByteArray expected = catalogueBytes(
        {QStringLiteral("Каталог"), QStringLiteral("http://a2.example/"),
         QStringLiteral("Первый\u00A0сайт"), QStringLiteral("http://c.example/"),
         QStringLiteral("Третий"), QStringLiteral("http://d.example/"), QStringLiteral("Четвёртый"),
         QStringLiteral("http://new.example/"), QStringLiteral("строка один строка два"),
         QStringLiteral("http://last.example/"), QStringLiteral("...")});
    QCOMPARE(program.folder.read(QStringLiteral("link.zlmr")), expected);
}

void tst_LinkEditing::entryTooLongToEditStaysAsItIs()
{
    // An unbroken description this long would hold the Edit Link window for seconds, and a cut
    // one would lose its end at EDIT: Edit says so and leaves the entry alone.
    const QString description(40'000, u'd');
    MainWindowFixture program(
        {QStringLiteral("Каталог"), QStringLiteral("http://a.example/"), description});
    program.start();
    program.select(0);
    program.answers.expect([&](QWidget* box) { program.answers.answerMessage(box); });
    run(program, Command::Edit, false);
    QCOMPARE(program.answers.pending(), 0);
    QCOMPARE(program.answers.messages.size(), 1);
    QVERIFY2(program.answers.messages[0].contains("too long to edit"),
             qPrintable(program.answers.messages[0]));
    QCOMPARE(program.window->catalogue().links().descriptionAt(0), description);
    QVERIFY(program.window->BoolForSAve());
}

void tst_LinkEditing::longLinksStayWhole()
{
    // Far longer than a line edit takes by default: Edit shows it whole, EDIT stores it whole.
    const QString longLink = QStringLiteral("http://long.example/") + QString(40'000, u'x');
    // The link has 20 + 40,000 = 40,020 characters, while a QLineEdit takes 32,767 unless its
    // maximum length is raised. Cut to that, the link would lose its end as soon as EDIT is
    // pressed.
    MainWindowFixture program({QStringLiteral("Каталог"), longLink, QStringLiteral("long")});
    program.start();
    program.select(0);
    QString shown;
    program.answers.expect([&](QWidget* dialog) {
        shown = linkField(dialog)->text();
        pressLater(dialog, "cmdAddLink");
    });
    run(program, Command::Edit, false);
    QCOMPARE(program.answers.pending(), 0);
    // Comparing lengths keeps a failure readable; the text itself is compared once, in the stored
    // link below.
    QCOMPARE(shown.size(), longLink.size());
    QCOMPARE(program.window->catalogue().links().linkAt(0), longLink);
}

// Short names for the entries of the sequences below: each stands for its link and
// description.
namespace {

struct Named
{
    QString link;
    QString description;
};

// a, b and c repeat the entries of threeEntries, so "abc" describes the catalogue as the sequences
// find it. A change there has to be made here too.
const QHash<QChar, Named>& named()
{
    static const QHash<QChar, Named> entries{
        {u'a', {QStringLiteral("http://a.example/"), QStringLiteral("Первый сайт")}},
        {u'b', {QStringLiteral("http://b.example/"), QStringLiteral("...")}},
        {u'c', {QStringLiteral("http://c.example/"), QStringLiteral("Третий сайт")}},
        {u'd', {QStringLiteral("http://d.example/"), QStringLiteral("Четвёртый")}},
        {u'e', {QStringLiteral("http://e.example/"), QStringLiteral("Пятый")}},
    };
    return entries;
}

// "abc": the links and descriptions of a, b and c in that order.
Lines namedLinks(const QString& names)
{
    Lines links;
    // A letter that is not in the table gives an empty link instead of an error, so a slip in a
    // row shows up as a failed comparison.
    for (const QChar name : names)
        links << named().value(name).link;
    return links;
}

Lines namedDescriptions(const QString& names)
{
    // Goes through the names in the same order as namedLinks(), so position i in both lists
    // belongs to the same entry.
    Lines descriptions;
    for (const QChar name : names)
        descriptions << named().value(name).description;
    return descriptions;
}

} // namespace

// Each step as the user takes it (a key in the window; a dialog answered), then the entries
// and whether the catalogue counts as saved. Steps: "add d", "edit 1 e" (row 1 becomes e),
// "delete 1", "undo", "redo" (Ctrl+Y), "redo'" (Ctrl+Shift+Z), "save", "reopen" (the
// catalogue picked again in the catalogue list, its changes not saved).
void tst_LinkEditing::undoAndRedo_data()
{
    // Steps and results alternate: a command, then the letters of the entries expected after it. A
    // "*" at the end means the catalogue has unsaved changes, so "abcd*" is four entries, not
    // saved.
    QTest::addColumn<Lines>("steps");

    // The last undo has nothing left to take back and must change nothing, the saved flag
    // included.
    QTest::newRow("add, undone and redone")
        << Lines{"add d", "abcd*", "undo", "abc", "redo", "abcd*", "undo", "abc", "undo", "abc"};
    // Two undos bring back both entries; a single redo then repeats the first delete only, giving
    // "ac".
    QTest::newRow("delete: the entry comes back at its place")
        << Lines{"delete 1", "ac*", "delete 0", "c*", "undo", "ac*", "undo", "abc", "redo'", "ac*"};
    QTest::newRow("edit: the old link and description come back")
        << Lines{"edit 1 e", "aec*", "undo", "abc", "redo", "aec*"};
    // The saved state is a place in the history. After saving "abcd", undoing past it gives
    // "abc*", unsaved though it equals the first file, and redo returns to "abcd" as saved.
    QTest::newRow("back to the state last saved is saved")
        << Lines{"add d", "abcd*", "save", "abcd", "delete 0", "bcd*",  "undo", "abcd",
                 "undo",  "abc*",  "redo", "abcd", "edit 3 e", "abce*", "undo", "abcd"};
    // After the undo, "add d" takes the place of the undone delete, so redo finds nothing and the
    // entries stay "abcd".
    QTest::newRow("a new step drops what could be redone") << Lines{
        "delete 2", "ab*", "undo", "abc", "add d", "abcd*", "redo", "abcd*", "undo", "abc"};
    // The delete was never saved, so reading the file again gives "abcd"; the undo after it must
    // not bring back an older step.
    QTest::newRow("reading the catalogue again forgets every step") << Lines{
        "add d", "abcd*", "save", "abcd", "delete 0", "bcd*", "reopen", "abcd", "undo", "abcd"};
}

void tst_LinkEditing::undoAndRedo()
{
    QFETCH(Lines, steps);

    MainWindowFixture program(threeEntries);
    program.folder.write(QStringLiteral("other.zlmr"), catalogueBytes({"Other"}));
    program.start();
    auto* undo = program.action("mnuUndo");
    auto* redo = program.action("mnuRedo");
    QVERIFY(!undo->isEnabled() && !redo->isEnabled());
    for (qsizetype i = 0; i + 1 < steps.size(); i += 2) {
        const QStringList step = steps[i].split(u' ');
        const QString& command = step[0];
        if (command == u"add") {
            const Named entry = named().value(step[1][0]);
            program.answers.expect([entry](QWidget* dialog) {
                fill(dialog, entry.link, entry.description);
                pressLater(dialog, "cmdAddLink");
            });
            program.press(Qt::Key_Insert);
        } else if (command == u"edit") {
            program.select(step[1].toInt());
            const Named entry = named().value(step[2][0]);
            program.answers.expect([entry](QWidget* dialog) {
                fill(dialog, entry.link, entry.description);
                pressLater(dialog, "cmdAddLink");
            });
            program.press(Qt::Key_F2);
        } else if (command == u"delete") {
            program.select(step[1].toInt());
            program.press(Qt::Key_Delete);
        } else if (command == u"undo") {
            program.press(Qt::Key_Z, Qt::ControlModifier);
        } else if (command == u"redo") {
            program.press(Qt::Key_Y, Qt::ControlModifier);
        } else if (command == u"redo'") {
            program.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (command == u"save") {
            program.press(Qt::Key_S, Qt::ControlModifier);
        } else if (command == u"reopen") {
            program.answers.expectButton(QStringLiteral("No"));
            auto* list = program.control<QListWidget>("FileKatalog");
            const QList<QListWidgetItem*> items =
                list->findItems(QStringLiteral("link.zlmr"), Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(items.first()).center());
        }
        QTRY_COMPARE(program.answers.pending(), 0);
        QString expected = steps[i + 1];
        const bool saved = !expected.endsWith(u'*');
        expected.remove(u'*');
        const QString at = QStringLiteral("after step %1, \"%2\"").arg(i / 2 + 1).arg(steps[i]);
        QVERIFY2(program.links() == namedLinks(expected), qPrintable(at));
        QVERIFY2(program.descriptions() == namedDescriptions(expected), qPrintable(at));
        QVERIFY2(program.window->BoolForSAve() == saved, qPrintable(at));
        QVERIFY2(program.count() == countPrefix + QString::number(expected.size()), qPrintable(at));
        QVERIFY2(program.numbers() == plainNumbers(int(expected.size())), qPrintable(at));
    }
}

void tst_LinkEditing::savedFollowsEveryChange_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("saved");

    QTest::newRow("nothing") << QStringList() << true;
    QTest::newRow("a change no command made") << QStringList{"touch"} << false;
    QTest::newRow("a change no command made, saved") << QStringList{"touch", "save"} << true;
    QTest::newRow("a change no command made, the file read again")
        << QStringList{"touch", "load"} << true;
    QTest::newRow("a delete undone") << QStringList{"delete", "undo"} << true;
    QTest::newRow("a delete undone past a change no command made")
        << QStringList{"delete", "touch", "undo"} << false;
    QTest::newRow("a delete saved, undone, redone")
        << QStringList{"delete", "save", "undo", "redo"} << true;
}

// One place knows whether the catalogue holds unsaved changes, and tells when that changes:
// the commands and their undoing, saves and reads, and a change of the entries that no command
// made, which no undo can take back.
void tst_LinkEditing::savedFollowsEveryChange()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, saved);

    MainWindowFixture program(threeEntries);
    program.start();
    auto* editor = program.window->findChild<LinkEditor*>();
    QVERIFY(editor);
    QSignalSpy told(editor, &LinkEditor::savedChanged);
    for (const QString& step : steps) {
        if (step == u"touch") {
            program.touchEntries();
        } else if (step == u"save") {
            program.press(Qt::Key_S, Qt::ControlModifier);
        } else if (step == u"load") {
            QVERIFY(program.window->LoadFile());
        } else if (step == u"delete") {
            program.select(0);
            program.press(Qt::Key_Delete);
        } else if (step == u"undo") {
            program.press(Qt::Key_Z, Qt::ControlModifier);
        } else if (step == u"redo") {
            program.press(Qt::Key_Y, Qt::ControlModifier);
        }
        // What was told last is the state now.
        const bool now = program.window->BoolForSAve();
        QCOMPARE(told.isEmpty() ? true : told.last().at(0).toBool(), now);
    }
    QCOMPARE(program.window->BoolForSAve(), saved);
}

namespace {

// The drag a browser starts, or what its "Copy link" puts on the clipboard, by kind.
QMimeData* browserData(const QString& kind)
{
    auto* data = new QMimeData;
    if (kind == u"firefox") {
        // UTF-16 in the machine's order, the address, a line break, the title.
        const QString text = QStringLiteral("https://a.example/страница\nСтраница «А»");
        data->setData(QStringLiteral("text/x-moz-url"),
                      QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        data->setUrls({QUrl(QStringLiteral("https://a.example/страница"))});
        data->setText(QStringLiteral("https://a.example/страница"));
    } else if (kind == u"chromium") {
        data->setUrls({QUrl(QStringLiteral("https://b.example/"))});
        data->setHtml(QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html;"
                                     "charset=UTF-8\"><a href=\"https://b.example/\">Заголовок "
                                     "&amp; ещё</a>"));
        data->setText(QStringLiteral("https://b.example/"));
    } else if (kind == u"html") {
        data->setHtml(
            QStringLiteral("<p>See <a href=\"http://c.example/x?a=1&amp;b=2\">the <b>C</b> "
                           "page</a> and <a href=\"http://other.example/\">another</a></p>"));
    } else if (kind == u"uri-list") {
        data->setUrls({QUrl(QStringLiteral("http://d.example/"))});
    } else if (kind == u"moz-url untitled") {
        const QString text = QStringLiteral("http://e.example/\nhttp://e.example/");
        data->setData(QStringLiteral("text/x-moz-url"),
                      QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    } else if (kind.startsWith(u"moz-url ")) {
        // The same link and title in the other forms programs write: the title on the line
        // after the address, the next link's lines after it.
        QString text = QStringLiteral("https://g.example/путь\nСтраница «Г»");
        if (kind.endsWith(u"several"))
            text += QStringLiteral("\nhttps://other.example/\nДругая");
        if (kind.endsWith(u"no title line"))
            text = QStringLiteral("https://g.example/путь");
        if (kind.endsWith(u"empty title line"))
            text = QStringLiteral("https://g.example/путь\r\n\r\n");
        QByteArray bytes;
        if (kind.contains(u"big-endian")) {
            bytes = "\xFE\xFF";
            for (const QChar c : text)
                bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        } else if (kind.contains(u"UTF-8")) {
            bytes = text.toUtf8();
        } else {
            bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            // Terminated, as some programs write it.
            bytes.append(2, '\0');
        }
        data->setData(QStringLiteral("text/x-moz-url"), bytes);
    } else if (kind == u"chromium address bar") {
        // The title in _NETSCAPE_URL alone, in UTF-8.
        data->setUrls({QUrl(QStringLiteral("https://h.example/"))});
        data->setData(QStringLiteral("_NETSCAPE_URL"),
                      QStringLiteral("https://h.example/\nЗаголовок «Х»").toUtf8());
        data->setText(QStringLiteral("https://h.example/"));
    } else if (kind == u"text") {
        data->setText(QStringLiteral("  www.f.example/page  "));
    } else if (kind == u"words") {
        data->setText(QStringLiteral("just some words"));
    } else if (kind == u"word") {
        data->setText(QStringLiteral("localhost"));
    } else if (kind == u"file") {
        data->setUrls({QUrl::fromLocalFile(QStringLiteral("/etc/passwd"))});
        data->setText(QStringLiteral("/etc/passwd"));
    } else if (kind == u"script") {
        data->setText(QStringLiteral("javascript:alert(1)"));
    } else if (kind == u"mailto") {
        data->setUrls({QUrl(QStringLiteral("mailto:someone@example.com"))});
    } else if (kind == u"long words") {
        data->setText(QStringLiteral("word ").repeated(DroppedLink::longestLink));
    }
    return data;
}

// A link of length characters in one of the forms a drag or the clipboard carries it in.
QMimeData* longLinkData(const QString& form, qsizetype length)
{
    const QByteArray start = "http://a.example/";
    const QByteArray address = start + QByteArray(length - start.size(), 'x');
    auto* data = new QMimeData;
    if (form == u"text") {
        data->setText(QString::fromLatin1(address));
    } else if (form == u"uri-list") {
        data->setData(QStringLiteral("text/uri-list"), address + "\r\n");
    } else if (form == u"moz-url") {
        const QString text = QString::fromLatin1(address) + QStringLiteral("\nA title");
        data->setData(QStringLiteral("text/x-moz-url"),
                      QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    } else if (form == u"_NETSCAPE_URL") {
        data->setData(QStringLiteral("_NETSCAPE_URL"), address + "\nA title");
    } else if (form == u"html") {
        data->setHtml(
            QStringLiteral("<a href=\"%1\">A title</a>").arg(QString::fromLatin1(address)));
    }
    return data;
}

// A drag from Firefox as Qt's X11 support hands it over: text/x-moz-url is listed under the name
// text/uri-list, and read under that name it gives the address alone; by its own name it gives
// the whole UTF-16 text.
class X11FirefoxDrag final : public QMimeData
{
public:
    QStringList formats() const override
    {
        return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
    }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        const QString text = QStringLiteral("https://i.example/\nСтраница «И»");
        if (format == u"text/x-moz-url")
            return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        if (format == u"text/uri-list" || format == u"text/plain")
            return QByteArray("https://i.example/");
        return QVariant();
    }
};

// Sends the drag of data onto the link list and drops it there, as the desktop delivers one;
// whether the list took it.
bool drop(QListView* list, QMimeData* data)
{
    // Item views get their drag events on the viewport, not on the list itself. The centre of it
    // is used as the place of the drop.
    QWidget* viewport = list->viewport();
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    // A target that refuses the enter event gets no move or drop from a real drag either, so the
    // sequence ends here.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &dropped);
    // Drop events start out as ignored, so an accepted one means that the list handled it.
    return dropped.isAccepted();
}

} // namespace

void tst_LinkEditing::linkDropped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("description");

    QTest::newRow("Firefox, with the page's title") << "firefox"
                                                    << "https://a.example/страница"
                                                    << "Страница «А»";
    QTest::newRow("Chromium, the title from the drag's HTML") << "chromium"
                                                              << "https://b.example/"
                                                              << "Заголовок & ещё";
    QTest::newRow("HTML alone: its first link") << "html"
                                                << "http://c.example/x?a=1&b=2"
                                                << "the C page";
    QTest::newRow("an address without a title") << "uri-list"
                                                << "http://d.example/"
                                                << "";
    QTest::newRow("a title that is the address itself") << "moz-url untitled"
                                                        << "http://e.example/"
                                                        << "";
    QTest::newRow("a selected address in plain text") << "text"
                                                      << "www.f.example/page"
                                                      << "";
    const QString g = QStringLiteral("https://g.example/путь");
    const QString gTitle = QStringLiteral("Страница «Г»");
    QTest::newRow("moz-url in UTF-16, big-endian, with a mark")
        << "moz-url big-endian" << g << gTitle;
    QTest::newRow("moz-url in UTF-8") << "moz-url UTF-8" << g << gTitle;
    QTest::newRow("moz-url terminated by a NUL") << "moz-url little-endian" << g << gTitle;
    QTest::newRow("moz-url of several links: the first, its own title")
        << "moz-url several" << g << gTitle;
    QTest::newRow("moz-url without a title line") << "moz-url no title line" << g << "";
    QTest::newRow("moz-url with an empty title line") << "moz-url empty title line" << g << "";
    QTest::newRow("Chromium's address bar: the title in _NETSCAPE_URL") << "chromium address bar"
                                                                        << "https://h.example/"
                                                                        << "Заголовок «Х»";
    QTest::newRow("Firefox on X11: text/x-moz-url asked for by name") << "x11 firefox"
                                                                      << "https://i.example/"
                                                                      << "Страница «И»";
}

// The Add window opens with the link and its title filled in, and Add's rules apply: ADD adds
// the entry ("..." for no title), and a link the catalogue has is refused.
void tst_LinkEditing::linkDropped()
{
    QFETCH(QString, kind);
    QFETCH(QString, link);
    QFETCH(QString, description);

    MainWindowFixture program(threeEntries);
    program.start();
    // Offline: a link without a title fetches none (titleFetched has those).
    program.folder.connection->online = false;
    QString shownLink;
    QString shownDescription;
    program.answers.expect([&](QWidget* dialog) {
        shownLink = linkField(dialog)->text();
        shownDescription = descriptionField(dialog)->toPlainText();
        pressLater(dialog, "cmdAddLink");
    });
    std::unique_ptr<QMimeData> data(kind == u"x11 firefox" ? new X11FirefoxDrag
                                                           : browserData(kind));
    QVERIFY(drop(program.linkList(), data.get()));
    QTRY_COMPARE(program.answers.pending(), 0);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(shownLink, link);
    QCOMPARE(shownDescription, description);
    QCOMPARE(program.links(), linksOf(threeEntries) << link);
    QCOMPARE(program.descriptions().last(),
             description.isEmpty() ? QStringLiteral("...") : description);
    QVERIFY(!program.window->BoolForSAve());

    // The same link once more: Add refuses it as it refuses a typed one.
    program.answers.expect([](QWidget* dialog) { pressLater(dialog, "cmdAddLink"); });
    program.answers.expectMessage();
    program.answers.expectButton(QStringLiteral("Command1"));
    std::unique_ptr<QMimeData> again(kind == u"x11 firefox" ? new X11FirefoxDrag
                                                            : browserData(kind));
    QVERIFY(drop(program.linkList(), again.get()));
    QTRY_COMPARE(program.answers.pending(), 0);
    QCOMPARE(program.answers.messages, Lines{duplicateMessage});
    QCOMPARE(program.links().size(), 4);
}

// What is no web or mail address is not taken: the list refuses the drag, and nothing opens.
void tst_LinkEditing::nothingToDrop_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("words") << "words";
    QTest::newRow("a word without a dot") << "word";
    QTest::newRow("a local file") << "file";
    QTest::newRow("a script") << "script";
    QTest::newRow("words longer than a link may be") << "long words";
}

void tst_LinkEditing::nothingToDrop()
{
    // Tries the same data both as a drop and as a paste with Ctrl+V, since neither way may let it
    // through.
    QFETCH(QString, kind);

    MainWindowFixture program(threeEntries);
    program.start();
    const WindowState before = program.state();
    std::unique_ptr<QMimeData> data(browserData(kind));
    QVERIFY(!drop(program.linkList(), data.get()));
    // The clipboard takes ownership of this object, so it must be a new one and not the one that
    // data already owns.
    QGuiApplication::clipboard()->setMimeData(browserData(kind));
    program.press(Qt::Key_V, Qt::ControlModifier);
    // Gives a window that would open from the event loop time to appear; without it the check
    // below could pass too early.
    QTest::qWait(50);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(program.state(), before);
}

// Ctrl+V in the list with a link on the clipboard, as a browser's "Copy link" leaves it; in
// the mail catalogue a mailto: link becomes the bare address the catalogue holds.
void tst_LinkEditing::linkPasted_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("description");

    QTest::newRow("with a title") << "link.zlmr"
                                  << "firefox"
                                  << "https://a.example/страница"
                                  << "Страница «А»";
    QTest::newRow("plain text") << "link.zlmr"
                                << "text"
                                << "www.f.example/page"
                                << "";
    QTest::newRow("a mail address into the mail catalogue") << "mail.zlmr"
                                                            << "mailto"
                                                            << "someone@example.com"
                                                            << "";
}

void tst_LinkEditing::linkPasted()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, kind);
    QFETCH(QString, link);
    QFETCH(QString, description);

    MainWindowFixture program(threeEntries);
    program.folder.write(QStringLiteral("mail.zlmr"), catalogueBytes({"Почта"}));
    program.start();
    program.folder.connection->online = false;
    if (catalogue == u"mail.zlmr")
        QTest::mouseClick(program.control<QRadioButton>("optMail"), Qt::LeftButton);
    QCOMPARE(program.window->FileNameLoad(), catalogue);
    QGuiApplication::clipboard()->setMimeData(browserData(kind));
    QString shownLink;
    QString shownDescription;
    program.answers.expect([&](QWidget* dialog) {
        shownLink = linkField(dialog)->text();
        shownDescription = descriptionField(dialog)->toPlainText();
        pressLater(dialog, "Command1");
    });
    program.press(Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(program.answers.pending(), 0);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(shownLink, link);
    QCOMPARE(shownDescription, description);
    // Cancelled: nothing added, and the next Add starts afresh.
    QVERIFY(program.window->BoolForSAve());
    program.answers.expect([&](QWidget* dialog) {
        shownLink = linkField(dialog)->text();
        pressLater(dialog, "Command1");
    });
    program.press(Qt::Key_Insert);
    QTRY_COMPARE(program.answers.pending(), 0);
    QCOMPARE(shownLink, QStringLiteral("http://"));
}

// A link longer than a link may be is refused with a message, whichever form it came in, pasted
// or dropped; one of the longest length is taken.
void tst_LinkEditing::longLinkRefused_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("pasted");

    const qsizetype longest = DroppedLink::longestLink;
    for (const char* form : {"text", "uri-list", "moz-url", "_NETSCAPE_URL", "html"}) {
        for (const bool pasted : {true, false}) {
            const char* how = pasted ? "pasted" : "dropped";
            QTest::addRow("%s, %s, the longest", form, how) << form << longest << pasted;
            QTest::addRow("%s, %s, one more", form, how) << form << longest + 1 << pasted;
        }
    }
    QTest::newRow("text, pasted, 8 MB") << "text" << qsizetype(8 * 1024 * 1024) << true;
}

void tst_LinkEditing::longLinkRefused()
{
    QFETCH(QString, form);
    QFETCH(qsizetype, length);
    QFETCH(bool, pasted);

    MainWindowFixture program(threeEntries);
    program.start();
    program.folder.connection->online = false;
    const WindowState before = program.state();
    const bool refused = length > DroppedLink::longestLink;
    qsizetype shown = -1;
    if (refused)
        program.answers.expectMessage();
    else
        program.answers.expect([&](QWidget* dialog) {
            shown = linkField(dialog)->text().size();
            pressLater(dialog, "Command1");
        });
    if (pasted) {
        QGuiApplication::clipboard()->setMimeData(longLinkData(form, length));
        program.press(Qt::Key_V, Qt::ControlModifier);
    } else {
        const std::unique_ptr<QMimeData> data(longLinkData(form, length));
        QVERIFY(drop(program.linkList(), data.get()));
    }
    QTRY_COMPARE(program.answers.pending(), 0);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    if (refused) {
        QCOMPARE(program.answers.messages,
                 Lines{QStringLiteral("Wrong Data|%1 is %2 characters long, and a link may have at "
                                      "most %3. Nothing was added.")
                           .arg(pasted ? QStringLiteral("The link on the clipboard")
                                       : QStringLiteral("The dropped link"))
                           .arg(length)
                           .arg(DroppedLink::longestLink)});
    } else {
        QCOMPARE(shown, length);
    }
    QCOMPARE(program.state(), before);
}

namespace {

const QString titleHint = QStringLiteral("Reading the page's title…");

QByteArray inCp1251(const QString& text)
{
    return CatalogueFormat::encode(text);
}

// The pages the Add window's titles come from.
void routeTitlePages(LocalHttpServer& server)
{
    server.route(QStringLiteral("/utf8"),
                 LocalHttpServer::page(QStringLiteral("<html><head><title>Страница «А» &amp; "
                                                      "всё</title></head><body>")
                                           .toUtf8()));
    server.route(QStringLiteral("/cp1251"),
                 LocalHttpServer::page("<meta charset=windows-1251><title>" +
                                       inCp1251(QStringLiteral("Каталог ссылок")) + "</title>"));
    server.route(QStringLiteral("/untitled"), LocalHttpServer::page("<html><body>Hello"));
    server.route(QStringLiteral("/gone"), LocalHttpServer::page("<title>Not Found</title>", 404));
    server.route(QStringLiteral("/foreign"),
                 LocalHttpServer::page(QStringLiteral("<title>Café naïve ™ 😀</title>").toUtf8()));
    // Answers late: the user comes first.
    LocalHttpServer::Response late =
        LocalHttpServer::page(QStringLiteral("<title>Too late</title>").toUtf8());
    late.delayMs = 60'000;
    server.route(QStringLiteral("/late"), late);
}

// What is dropped or pasted for a title test: the address alone, in the form named.
QMimeData* bareLink(const QString& form, const QString& address)
{
    auto* data = new QMimeData;
    if (form == u"uri-list")
        data->setUrls({QUrl(address)});
    else if (form == u"titled")
        data->setData(QStringLiteral("_NETSCAPE_URL"),
                      (address + QStringLiteral("\nOwn title")).toUtf8());
    else
        data->setText(address);
    return data;
}

// The description's hint as the Add window shows itself: the fetch may end before anything
// else in the test gets to look.
class HintAtShow final : public QObject
{
public:
    HintAtShow() { qApp->installEventFilter(this); }
    QString hint;
    bool shown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == u"frmAdd") {
            shown = true;
            hint = descriptionField(static_cast<QWidget*>(watched))->placeholderText();
        }
        return false;
    }
};

} // namespace

// A link that comes without a title opens Add at once, with a hint in the description; the
// page's title then fills the description, decoded, in a form the catalogue can store. Nothing
// is fetched offline, for a link that brought its own title, or for what is no web page.
void tst_LinkEditing::titleFetched_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("requests");

    QTest::newRow("dropped, a UTF-8 page") << "uri-list"
                                           << "/utf8" << true << "Страница «А» & всё" << 1;
    QTest::newRow("pasted, a Windows-1251 page") << "text"
                                                 << "/cp1251" << true << "Каталог ссылок" << 1;
    QTest::newRow("a page without a title") << "uri-list"
                                            << "/untitled" << true << "" << 1;
    QTest::newRow("a page that is gone") << "uri-list"
                                         << "/gone" << true << "" << 1;
    QTest::newRow("a title the catalogue cannot store")
        << "text"
        << "/foreign" << true << CatalogueFormat::nearestForm(QStringLiteral("Café naïve ™ 😀"))
        << 1;
    QTest::newRow("offline") << "uri-list"
                             << "/utf8" << false << "" << 0;
    QTest::newRow("a drag with its own title") << "titled"
                                               << "/utf8" << true << "Own title" << 0;
    QTest::newRow("a mail address") << "text"
                                    << "mailto:someone@example.com" << true << "" << 0;
    QTest::newRow("an ftp link") << "text"
                                 << "ftp://127.0.0.1/file" << true << "" << 0;
}

void tst_LinkEditing::titleFetched()
{
    QFETCH(QString, form);
    QFETCH(QString, path);
    QFETCH(bool, online);
    QFETCH(QString, description);
    QFETCH(int, requests);

    LocalHttpServer server;
    QVERIFY(server.listen());
    routeTitlePages(server);
    const QString address = path.startsWith(u'/') ? server.base() + path : path;
    const bool fetches = requests > 0;

    MainWindowFixture program(threeEntries);
    program.start();
    program.folder.connection->online = online;
    HintAtShow opening;
    QString shown;
    program.answers.expect([&](QWidget* dialog) {
        QPlainTextEdit* field = descriptionField(dialog);
        // The hint goes once the fetch has ended, whatever it found.
        QTRY_VERIFY(field->placeholderText().isEmpty());
        shown = field->toPlainText();
        pressLater(dialog, "cmdAddLink");
    });
    const std::unique_ptr<QMimeData> data(bareLink(form, address));
    if (form == u"text") {
        QGuiApplication::clipboard()->setMimeData(bareLink(form, address));
        program.press(Qt::Key_V, Qt::ControlModifier);
    } else {
        QVERIFY(drop(program.linkList(), data.get()));
    }
    QTRY_COMPARE(program.answers.pending(), 0);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(opening.shown);
    QCOMPARE(opening.hint, fetches ? titleHint : QString());
    QCOMPARE(shown, description);
    QCOMPARE(program.descriptions().last(),
             description.isEmpty() ? QStringLiteral("...") : description);
    QCOMPARE(server.requests.size(), requests);
}

// The user comes before the title: typing in either field, cancelling or closing the window
// ends the fetch (the server sees its connection closed), and nothing is filled, then or later.
void tst_LinkEditing::userComesBeforeTheTitle_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("types a description") << "description";
    QTest::newRow("changes the link") << "link";
    QTest::newRow("cancels") << "cancel";
    QTest::newRow("closes the window") << "close";
}

void tst_LinkEditing::userComesBeforeTheTitle()
{
    QFETCH(QString, action);

    LocalHttpServer server;
    QVERIFY(server.listen());
    routeTitlePages(server);
    const QString address = server.base() + QStringLiteral("/late");

    MainWindowFixture program(threeEntries);
    program.start();
    QString hintAfter;
    QString descriptionAfter;
    program.answers.expect([&](QWidget* dialog) {
        QTRY_COMPARE(server.requests.size(), 1);
        QPlainTextEdit* field = descriptionField(dialog);
        QCOMPARE(field->placeholderText(), titleHint);
        if (action == u"description") {
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            field->setFocus();
            type(field, QStringLiteral("моё"));
        } else if (action == u"link") {
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            type(linkField(dialog), QStringLiteral("x"));
        } else if (action == u"cancel") {
            pressLater(dialog, "Command1");
            return;
        } else {
            dialog->close();
            return;
        }
        // The fetch has ended: nothing can come for the field any more.
        QTRY_COMPARE(server.openConnections(), 0);
        hintAfter = field->placeholderText();
        descriptionAfter = field->toPlainText();
        pressLater(dialog, "cmdAddLink");
    });
    QGuiApplication::clipboard()->setMimeData(bareLink(QStringLiteral("text"), address));
    program.press(Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(program.answers.pending(), 0);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(server.openConnections(), 0);
    if (action == u"description" || action == u"link") {
        QCOMPARE(hintAfter, QString());
        QCOMPARE(descriptionAfter, action == u"description" ? QStringLiteral("моё") : QString());
        QCOMPARE(program.links().last(), action == u"link" ? address + u'x' : address);
        QCOMPARE(program.descriptions().last(),
                 action == u"description" ? QStringLiteral("моё") : QStringLiteral("..."));
    } else {
        QCOMPARE(program.links(), linksOf(threeEntries));
    }
    // The next Add starts afresh: no late title, no hint.
    QString link;
    QString description;
    QString hint;
    program.answers.expect([&](QWidget* dialog) {
        link = linkField(dialog)->text();
        description = descriptionField(dialog)->toPlainText();
        hint = descriptionField(dialog)->placeholderText();
        pressLater(dialog, "Command1");
    });
    program.press(Qt::Key_Insert);
    QTRY_COMPARE(program.answers.pending(), 0);
    QCOMPARE(link, QStringLiteral("http://"));
    QCOMPARE(description, QString());
    QCOMPARE(hint, QString());
    QCOMPARE(server.requests.size(), 1);
}

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
ZELMORA_TEST_MAIN(tst_LinkEditing)
#include "tst_linkediting.moc"
