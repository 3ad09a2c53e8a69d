// Which catalogue is open, switching, loading, saving, the save prompt and closing, driven
// through the real main window in a scratch program directory.
#include "support/CutShort.h"
#include "support/MainWindowFixture.h"
#include "support/NativeFiles.h"
#include "support/Powers.h"
#include "support/ScratchDisk.h"
#include "support/TestMain.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFormat.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocalServer>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWindow>

#include <functional>
#include <optional>

#include <acl/libacl.h>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Drives the main window through opening, switching, loading, saving and closing catalogues, and
// compares what it shows with the bytes on disk. init() builds a new fixture with three catalogues
// for every row, and the test starts the window once it has arranged the folder. Answers to modal
// windows are queued before the action that opens them, in the order the windows appear, because
// the action does not return until they are answered. The catalogue's BoolForSAve is the state
// most tests turn on: true means nothing is unsaved, false makes the window ask before it leaves
// the catalogue.
const QString countPrefix = QStringLiteral("Всего ссылок:  ");

// Clicks an option button on its caption, where a user clicks it.
void clickOption(QRadioButton* option)
{
    // QTest::mouseClick without a point aims at the widget's centre. In a button wider than its
    // text that may be blank space the style does not count as a hit, so the click goes 8 pixels
    // in from the left edge at half height.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
}

// The first line is the title, then come pairs of link and description. sites(), mails() and
// other() hold 2, 1 and 3 entries, so the entry count alone tells which of them is open.
QByteArray sites()
{
    return catalogueBytes(
        {QStringLiteral("Сайты"), "http://a.example.com/", "A", "http://b.example.com/", "B"});
}

QByteArray mails()
{
    return catalogueBytes({QStringLiteral("Почта"), "x@example.com", "X"});
}

QByteArray other()
{
    return catalogueBytes({"Other", "http://o1.example.com/", "O1", "http://o2.example.com/", "O2",
                           "http://o3.example.com/", "O3"});
}

// The three ways the save prompt can end. Closed means that neither button was pressed, and the
// tests expect it to discard the changes just as No does.
enum class Reply { Yes, No, Closed };

// What stands at a path: its inode, owner and mode, not following a symlink.
struct Node
{
    // Stays false when lstat fails, and the other fields then keep their zeros.
    bool exists = false;
    // Tells the two ways of saving apart: a file written into keeps its inode, a new file renamed
    // over the old one brings another.
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    // Holds the whole st_mode, file type bits included. S_ISREG can therefore be asked of it, and
    // a comparison of permissions alone has to mask it with 07777.
    mode_t mode = 0;
    nlink_t links = 0;
    qint64 size = 0;
};

// Uses lstat and not stat, so a symlink put in place of a file shows up as a link and not as its
// target. A path with nothing at it is no error but a Node whose exists is false.
Node node(const QString& path)
{
    struct stat info;
    Node n;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return n;
    n.exists = true;
    n.inode = info.st_ino;
    n.owner = info.st_uid;
    n.group = info.st_gid;
    n.mode = info.st_mode;
    n.links = info.st_nlink;
    n.size = info.st_size;
    return n;
}

// Sets the file's times that far in the past.
bool age(const QString& path, int seconds)
{
    const struct timespec then[2] = {{std::time(nullptr) - seconds, 0},
                                     {std::time(nullptr) - seconds, 0}};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), then, 0) == 0;
}

// The access control list of the file at path as text, one entry a line; empty without one.
QString accessList(const QString& path, acl_type_t type = ACL_TYPE_ACCESS)
{
    acl_t list = acl_get_file(QFile::encodeName(path).constData(), type);
    if (!list)
        return QString();
    char* text = acl_to_any_text(list, nullptr, '\n', TEXT_NUMERIC_IDS);
    QString shown = QString::fromLatin1(text);
    acl_free(text);
    acl_free(list);
    return shown;
}

bool setAccessList(const QString& path, const char* text, acl_type_t type = ACL_TYPE_ACCESS)
{
    acl_t list = acl_from_text(text);
    const bool set = list && acl_set_file(QFile::encodeName(path).constData(), type, list) == 0;
    acl_free(list);
    return set;
}

// Whether the file system of folder holds access control lists and user extended
// attributes; why not, where it does not.
bool holdsAccessLists(const QString& folder, QString& why)
{
    const QString probe = folder + QStringLiteral("/probe");
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly)) {
        why += QStringLiteral("%1: %2; ").arg(folder, file.errorString());
        return false;
    }
    file.close();
    const bool holds = setAccessList(probe, "u::rw-,u:4321:r--,g::r--,m::r--,o::---") &&
                       setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
    if (!holds)
        why += QStringLiteral("%1: %2; ").arg(folder, QString::fromLocal8Bit(strerror(errno)));
    QFile::remove(probe);
    return holds;
}

// The entries argument comes ready worded, such as "1 entry". Both values go into one arg() call,
// which fills the places in a single pass, so a "%2" inside a catalogue's name would stay as it
// is.
QString unreadQuestion(const QString& name, const QString& entries)
{
    return QStringLiteral("Zelmora05|The catalogue \"%1\" could not be read, so saving replaces "
                          "everything it holds with the %2 shown. Replace it?")
        .arg(name, entries);
}

} // namespace

// Lets Reply travel through the test table, where addColumn<Reply> and QFETCH handle it by its
// metatype. The macro has to stand at global scope, hence after the unnamed namespace, and before
// the first use.
Q_DECLARE_METATYPE(Reply)

class tst_CurrentCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUp();
    void startUpWithoutSitesCatalogue();
    void catalogueList_data();
    void catalogueList();
    void selectingTheOpenCatalogueReadsItAgain();
    void catalogueListByKeyboard();
    void sitesAndMails();
    void sitesAndMailsPromptClosed();
    void mailCatalogueIsMatchedExactly();
    void catalogueWithoutTitleStartsUntitled();
    void savePromptLooksAsLaidOut();
    void missingCatalogues_data();
    void missingCatalogues();
    void notPlainFiles_data();
    void notPlainFiles();
    void symlinkToACatalogue();
    void load_data();
    void load();
    void loadFromAnotherFolder();
    void loadFallbackWithoutSitesCatalogue();
    void saveRewritesTheFile();
    void closing_data();
    void closing();
    void failedSaveKeepsChanges_data();
    void failedSaveKeepsChanges();
    void keysHeldFromBeforeDoNotAnswer_data();
    void keysHeldFromBeforeDoNotAnswer();
    void fullDiskLeavesTheOldFileWhole_data();
    void fullDiskLeavesTheOldFileWhole();
    void failedWriteInPlacePutsTheOldFileBack();
    void saveCutShortIsPutBackAtStart();
    void leftoversGoAtStartAndSave();
    void unreadCatalogueIsReplacedOnlyWhenAsked_data();
    void unreadCatalogueIsReplacedOnlyWhenAsked();
    void saveKeepsTheFile_data();
    void saveKeepsTheFile();
    void saveKeepsAccessListsAndAttributes_data();
    void saveKeepsAccessListsAndAttributes();
    void catalogueListFollowsTheFolder();
    void catalogueNamedInWindows1251();
    void openCatalogueFollowsItsFile_data();
    void openCatalogueFollowsItsFile();
    void unsavedChangesAreNotReadOver();
    void nothingIsReadUnderAModalWindow();
    void changedOnDiskAsksFirst_data();
    void changedOnDiskAsksFirst();
    void changedOnDiskTwoWindows();
    void unchangedOnDiskIsWrittenSilently_data();
    void unchangedOnDiskIsWrittenSilently();
    void largeCatalogueLoadsWhole();
    void lineBreaksAreSavedAsBlanks();

private:
    void clickCatalogue(const QString& name);
    void answerPrompt(Reply reply);
    // Makes an unsaved change the way an edit does.
    void change();

    // Made by init() and dropped by cleanup(), so no window, folder or queued answer passes from
    // one row to the next.
    std::unique_ptr<MainWindowFixture> f;
};

// Runs before every row. The window is not started here, because start() opens link.zlmr at once
// and many tests first remove or replace that file.
void tst_CurrentCatalogue::init()
{
    f = std::make_unique<MainWindowFixture>();
    f->folder.write("link.zlmr", sites());
    f->folder.write("mail.zlmr", mails());
    f->folder.write("other.zlmr", other());
}

void tst_CurrentCatalogue::cleanup()
{
    // An answer still queued means that a window the test counted on never opened. Without this
    // check a prompt that stopped appearing would go unnoticed.
    QCOMPARE(f->answers.pending(), 0);
    // The fixture's window has to be gone before the next line looks for windows left over.
    f.reset();
    verifyNoWindowLeft();
}

// Opens a catalogue as a user does, by a click on its row. The name must be in the list at that
// moment, so tests that take a file away start the window first.
void tst_CurrentCatalogue::clickCatalogue(const QString& name)
{
    auto* list = f->control<QListWidget>("FileKatalog");
    const auto items = list->findItems(name, Qt::MatchExactly);
    // A failed check returns from this helper only. The test is marked as failed, but its next
    // lines still run.
    QVERIFY2(items.size() == 1, qPrintable(name));
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // list widget around it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(items.first()).center());
}

// Only queues the answer. Call it before the action that raises the prompt, and call it only when
// there are unsaved changes, or cleanup() finds it unused. The prompt's names and wording are
// checked here too, for every test that answers one.
void tst_CurrentCatalogue::answerPrompt(Reply reply)
{
    f->answers.expect([reply](QWidget* modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("frmSave"));
        QCOMPARE(modal->windowTitle(), QStringLiteral("Save"));
        QCOMPARE(modal->findChild<QLabel*>("Label1")->text(),
                 QStringLiteral("Do you want to save the changes?"));
        switch (reply) {
        case Reply::Yes:
            ModalAnswerer::clickButton(modal, "Command1");
            break;
        case Reply::No:
            ModalAnswerer::clickButton(modal, "Command2");
            break;
        case Reply::Closed:
            modal->close();
            break;
        }
    });
}

void tst_CurrentCatalogue::change()
{
    f->window->catalogue().links().append("http://new.example.com/", "new");
}

void tst_CurrentCatalogue::startUp()
{
    f->folder.write("Upper.ZLMR", other());
    f->folder.write("backup.zlmr.old", other());
    f->folder.write("notes.txt", "not a catalogue");
    QDir(f->folder.path()).mkdir("folder.zlmr");
    frmZelmora& w = f->start();

    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Сайты"));
    QCOMPARE(w.FileNameLoad(), QStringLiteral("link.zlmr"));
    QVERIFY(w.BoolForSAve());
    QCOMPARE(f->links(), QStringList({"http://a.example.com/", "http://b.example.com/"}));
    QCOMPARE(w.catalogue().links().descriptionAt(1), QStringLiteral("B"));
    QCOMPARE(f->numbers(), QStringList({"1", "2"}));
    QCOMPARE(f->count(), countPrefix + "2");
    QVERIFY(f->control<QRadioButton>("optSite")->isChecked());
    QVERIFY(!f->control<QRadioButton>("optMail")->isChecked());
    QCOMPARE(f->control<QListWidget>("FileKatalog")->currentRow(), -1);
    QCOMPARE(f->catalogueList(), QStringList({"backup.zlmr.old", "link.zlmr", "mail.zlmr",
                                              "other.zlmr", "Upper.ZLMR"}));
}

void tst_CurrentCatalogue::startUpWithoutSitesCatalogue()
{
    QVERIFY(QFile::remove(f->folder.filePath("link.zlmr")));
    f->answers.expectMessage();
    frmZelmora& w = f->start();

    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY2(f->answers.messages[0].contains("link.zlmr"), qPrintable(f->answers.messages[0]));
    QVERIFY(f->answers.messages[0].startsWith("Zelmora05|"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05"));
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    QCOMPARE(f->count(), countPrefix + "0");
    QVERIFY(w.BoolForSAve());

    // A later save creates the file, with the title the window was laid out with.
    change();
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("link.zlmr"),
             catalogueBytes({"Label3", "http://new.example.com/", "new"}));
}

void tst_CurrentCatalogue::catalogueList_data()
{
    // Tells the test whether to make a change and queue an answer. In the first row the reply is
    // only there to fill the column.
    QTest::addColumn<bool>("changed");
    QTest::addColumn<Reply>("reply");
    // Whether the change is expected in link.zlmr, the catalogue being left, and not in the one
    // opened.
    QTest::addColumn<bool>("written");

    QTest::newRow("no changes: no prompt") << false << Reply::No << false;
    QTest::newRow("changes, Yes: written first") << true << Reply::Yes << true;
    QTest::newRow("changes, No: discarded") << true << Reply::No << false;
    QTest::newRow("changes, prompt closed: discarded") << true << Reply::Closed << false;
}

void tst_CurrentCatalogue::catalogueList()
{
    QFETCH(bool, changed);
    QFETCH(Reply, reply);
    QFETCH(bool, written);

    frmZelmora& w = f->start();
    f->window->catalogue().links().appendMark(0, u'+');
    if (changed) {
        change();
        answerPrompt(reply);
    }
    clickCatalogue("other.zlmr");

    QCOMPARE(w.FileNameLoad(), QStringLiteral("other.zlmr"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Other"));
    QCOMPARE(f->numbers(), QStringList({"1", "2", "3"}));
    QCOMPARE(f->count(), countPrefix + "3");
    QVERIFY(w.BoolForSAve());
    QCOMPARE(f->folder.read("link.zlmr").contains("http://new.example.com/"), written);
    // Switching by the list leaves the option buttons alone.
    QVERIFY(f->control<QRadioButton>("optSite")->isChecked());
}

void tst_CurrentCatalogue::selectingTheOpenCatalogueReadsItAgain()
{
    frmZelmora& w = f->start();
    change();
    answerPrompt(Reply::No);
    clickCatalogue("link.zlmr");
    QCOMPARE(w.catalogue().links().entryCount(), 2);

    // Clicking the row that is already selected opens it again, too.
    change();
    answerPrompt(Reply::Yes);
    clickCatalogue("link.zlmr");
    QCOMPARE(w.catalogue().links().entryCount(), 3);
    QCOMPARE(w.catalogue().links().linkAt(2), QStringLiteral("http://new.example.com/"));
    QVERIFY(w.BoolForSAve());
}

void tst_CurrentCatalogue::catalogueListByKeyboard()
{
    frmZelmora& w = f->start();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* list = f->control<QListWidget>("FileKatalog");

    // Tab brings the focus to the list without opening anything, even with changes unsaved.
    change();
    f->control<QWidget>("Picture8")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentRow(), -1);
    QCOMPARE(w.catalogue().links().entryCount(), 3);
    QVERIFY(!w.BoolForSAve());

    // The first arrow key opens the first catalogue: link.zlmr, read again from its file.
    f->folder.write("link.zlmr", catalogueBytes({"Changed", "http://changed.example.com/", "C"}));
    answerPrompt(Reply::No);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("link.zlmr"));
    QCOMPARE(f->links(), QStringList({"http://changed.example.com/"}));

    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("mail.zlmr"));
    QCOMPARE(f->links(), QStringList({"x@example.com"}));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("other.zlmr"));
}

void tst_CurrentCatalogue::sitesAndMails()
{
    frmZelmora& w = f->start();
    auto* optMail = f->control<QRadioButton>("optMail");
    auto* optSite = f->control<QRadioButton>("optSite");

    change();
    answerPrompt(Reply::No);
    clickOption(optMail);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("mail.zlmr"));
    QCOMPARE(f->links(), QStringList({"x@example.com"}));
    QVERIFY(optMail->isChecked() && !optSite->isChecked());

    // Mails again: neither a prompt nor a reload, but the marks go.
    w.catalogue().links().appendMark(0, u'+');
    change();
    clickOption(optMail);
    QCOMPARE(w.catalogue().links().entryCount(), 2);
    QVERIFY(!w.BoolForSAve());
    QCOMPARE(f->numbers(), QStringList({"1", "2"}));

    answerPrompt(Reply::Yes);
    clickOption(optSite);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("link.zlmr"));
    QCOMPARE(f->links().size(), 2);
    QVERIFY(f->folder.read("mail.zlmr").contains("http://new.example.com/"));

    // A mail catalogue opened from the list: Mails then renumbers only, Sites switches.
    clickCatalogue("mail.zlmr");
    QVERIFY(optSite->isChecked());
    w.catalogue().links().appendMark(0, u'-');
    clickOption(optMail);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("mail.zlmr"));
    QCOMPARE(f->numbers(), QStringList({"1", "2"}));
    clickOption(optSite);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("link.zlmr"));
}

void tst_CurrentCatalogue::sitesAndMailsPromptClosed()
{
    frmZelmora& w = f->start();
    change();
    answerPrompt(Reply::Closed);
    clickOption(f->control<QRadioButton>("optMail"));
    QCOMPARE(w.FileNameLoad(), QStringLiteral("mail.zlmr"));
    QVERIFY(w.BoolForSAve());
    QVERIFY(!f->folder.read("link.zlmr").contains("new.example.com"));

    change();
    answerPrompt(Reply::Closed);
    clickOption(f->control<QRadioButton>("optSite"));
    QCOMPARE(w.FileNameLoad(), QStringLiteral("link.zlmr"));
    QVERIFY(!f->folder.read("mail.zlmr").contains("new.example.com"));
}

void tst_CurrentCatalogue::catalogueWithoutTitleStartsUntitled()
{
    f->folder.write("empty.zlmr", QByteArray());
    frmZelmora& w = f->start();
    clickCatalogue("empty.zlmr");
    QCOMPARE(w.FileNameLoad(), QStringLiteral("empty.zlmr"));
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    QCOMPARE(f->count(), countPrefix + "0");
    // A file with no lines starts as a start without any catalogue does: the previous
    // catalogue's title would otherwise be saved into this one.
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05"));
    QCOMPARE(w.catalogue().title(), QStringLiteral("Label3"));
    QCOMPARE(f->control<QLabel>("lblOpenFile")->text(), QStringLiteral("Label3"));
    change();
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("empty.zlmr"),
             catalogueBytes({"Label3", "http://new.example.com/", "new"}));

    // A title read again is shown again.
    clickCatalogue("other.zlmr");
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Other"));
}

void tst_CurrentCatalogue::savePromptLooksAsLaidOut()
{
    frmZelmora& w = f->start();
    change();
    f->answers.expect([](QWidget* modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("frmSave"));
        QCOMPARE(modal->windowTitle(), QStringLiteral("Save"));
        QCOMPARE(modal->size(), QSize(312, 97));
        const auto check = [modal](const char* name, const QString& text, QRect geometry,
                                   int pixels) {
            auto* control = modal->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(control, name);
            const QString shown = qobject_cast<QLabel*>(control)
                                      ? qobject_cast<QLabel*>(control)->text()
                                      : qobject_cast<QAbstractButton*>(control)->text();
            QCOMPARE(shown, text);
            QCOMPARE(control->geometry(), geometry);
            QVERIFY(control->font().families().contains(QStringLiteral("Arial")));
            QVERIFY(control->font().bold());
            QCOMPARE(control->font().pixelSize(), pixels);
        };
        check("Label1", "Do you want to save the changes?", QRect(26, 9, 274, 26), 13);
        check("Command1", "Yes", QRect(24, 52, 125, 33), 11);
        check("Command2", "No", QRect(173, 52, 125, 33), 11);
        // Yes has the focus; Escape answers nothing; Enter presses the focused button.
        QCOMPARE(modal->focusWidget(), modal->findChild<QWidget*>("Command1"));
        QTest::keyClick(modal, Qt::Key_Escape);
        QVERIFY(modal->isVisible());
        QTest::keyClick(modal->focusWidget(), Qt::Key_Tab);
        QCOMPARE(modal->focusWidget(), modal->findChild<QWidget*>("Command2"));
        QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
    });
    clickCatalogue("other.zlmr");
    // Enter on "No": the switch went ahead and nothing was written.
    QCOMPARE(w.FileNameLoad(), QStringLiteral("other.zlmr"));
    QVERIFY(!f->folder.read("link.zlmr").contains("new.example.com"));
}

void tst_CurrentCatalogue::mailCatalogueIsMatchedExactly()
{
    QVERIFY(QFile::remove(f->folder.filePath("mail.zlmr")));
    f->folder.write("Mail.zlmr", mails());
    frmZelmora& w = f->start();
    clickCatalogue("Mail.zlmr");
    QCOMPARE(w.FileNameLoad(), QStringLiteral("Mail.zlmr"));

    // "Mail.zlmr" is not the mail catalogue, so Mails opens "mail.zlmr", which is missing
    // on a case-sensitive file system.
    f->answers.expectMessage();
    clickOption(f->control<QRadioButton>("optMail"));
    QCOMPARE(w.FileNameLoad(), QStringLiteral("mail.zlmr"));
    QCOMPARE(f->answers.messages.size(), 1);
}

void tst_CurrentCatalogue::missingCatalogues_data()
{
    QTest::addColumn<QString>("missing");
    // The control to click. "folder" also clicks the list, but puts a directory where the file
    // was.
    QTest::addColumn<QString>("how");
    QTest::newRow("Mails without mail.zlmr") << "mail.zlmr"
                                             << "optMail";
    QTest::newRow("a listed catalogue that vanished") << "other.zlmr"
                                                      << "FileKatalog";
    QTest::newRow("a listed catalogue replaced by a folder") << "other.zlmr"
                                                             << "folder";
}

void tst_CurrentCatalogue::missingCatalogues()
{
    QFETCH(QString, missing);
    QFETCH(QString, how);

    frmZelmora& w = f->start();
    QVERIFY(QFile::remove(f->folder.filePath(missing)));
    if (how == "folder")
        QVERIFY(QDir(f->folder.path()).mkdir(missing));
    f->answers.expectMessage();
    if (how == "optMail")
        clickOption(f->control<QRadioButton>("optMail"));
    else
        clickCatalogue(missing);

    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY2(f->answers.messages[0].contains(missing), qPrintable(f->answers.messages[0]));
    QCOMPARE(w.FileNameLoad(), missing);
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    QCOMPARE(f->numbers(), QStringList());
    QCOMPARE(f->count(), countPrefix + "0");
    // No title was read: none of another catalogue's is shown, or saved later.
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05"));
    QVERIFY(w.isVisible());
}

void tst_CurrentCatalogue::notPlainFiles_data()
{
    QTest::addColumn<QString>("name");
    // One of "fifo", "socket" and "huge", or else a path that the catalogue's name is linked to.
    QTest::addColumn<QString>("kind");
    // "start", "optMail" or "FileKatalog": how the catalogue is opened.
    QTest::addColumn<QString>("how");
    // A word the message must contain, so that the user learns what stands there and not only that
    // reading failed.
    QTest::addColumn<QString>("reason");

    // Opening a pipe to read waits until someone opens it to write. If the window did that at
    // start, it would never appear.
    QTest::newRow("link.zlmr a named pipe, at start") << "link.zlmr"
                                                      << "fifo"
                                                      << "start"
                                                      << "named pipe";
    QTest::newRow("mail.zlmr a named pipe, by Mails") << "mail.zlmr"
                                                      << "fifo"
                                                      << "optMail"
                                                      << "named pipe";
    // /dev/zero never comes to an end, so a read up to the end of the file would go on until
    // memory ran out.
    QTest::newRow("link.zlmr a symlink to /dev/zero, at start") << "link.zlmr"
                                                                << "/dev/zero"
                                                                << "start"
                                                                << "device";
    QTest::newRow("a listed catalogue replaced by a symlink to /dev/urandom") << "other.zlmr"
                                                                              << "/dev/urandom"
                                                                              << "FileKatalog"
                                                                              << "device";
    QTest::newRow("a listed catalogue replaced by a socket") << "other.zlmr"
                                                             << "socket"
                                                             << "FileKatalog"
                                                             << "socket";
    // The message for this one has to name a size in GiB.
    QTest::newRow("a catalogue over the size bound") << "other.zlmr"
                                                     << "huge"
                                                     << "FileKatalog"
                                                     << "GiB";
}

void tst_CurrentCatalogue::notPlainFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, how);
    QFETCH(QString, reason);

    const QString path = f->folder.filePath(name);
    QLocalServer socket;
    const auto replace = [&] {
        QVERIFY(QFile::remove(path));
        if (kind == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "socket") {
            QVERIFY2(socket.listen(path), qPrintable(socket.errorString()));
        } else if (kind == "huge") {
            // Sparse: no disk is used, and reading it would take a gigabyte of memory.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(CatalogueFile::maxFileSize + 1));
        } else {
            QVERIFY(QFile::link(kind, path));
        }
    };

    if (how == "start") {
        replace();
        f->answers.expectMessage();
        f->start();
    } else {
        // Listed as a catalogue, then replaced while the program runs.
        f->start();
        replace();
        f->answers.expectMessage();
        if (how == "optMail")
            clickOption(f->control<QRadioButton>("optMail"));
        else
            clickCatalogue(name);
    }
    frmZelmora& w = *f->window;

    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY2(f->answers.messages[0].contains(name) && f->answers.messages[0].contains(reason),
             qPrintable(f->answers.messages[0]));
    QCOMPARE(w.FileNameLoad(), name);
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    QCOMPARE(f->count(), countPrefix + "0");
    QVERIFY(w.BoolForSAve());
    QVERIFY(w.isVisible());

    // The window goes on as usual.
    clickCatalogue(name == "other.zlmr" ? "link.zlmr" : "other.zlmr");
    QVERIFY(w.catalogue().links().entryCount() > 0);
}

void tst_CurrentCatalogue::symlinkToACatalogue()
{
    ProgramFolder elsewhere;
    elsewhere.write("sites.zlmr", sites());
    QVERIFY(QFile::remove(f->folder.filePath("link.zlmr")));
    QVERIFY(QFile::link(elsewhere.filePath("sites.zlmr"), f->folder.filePath("link.zlmr")));
    frmZelmora& w = f->start();
    QCOMPARE(f->links(), QStringList({"http://a.example.com/", "http://b.example.com/"}));

    // A save goes to the file the link points at; the link stays.
    change();
    f->control<QAction>("mnuSave")->trigger();
    QVERIFY(w.BoolForSAve());
    QVERIFY(QFileInfo(f->folder.filePath("link.zlmr")).isSymLink());
    QVERIFY(elsewhere.read("sites.zlmr").contains("http://new.example.com/"));
}

void tst_CurrentCatalogue::load_data()
{
    QTest::addColumn<QString>("choice"); // empty: the dialog is cancelled
    QTest::addColumn<Reply>("reply");
    // The catalogue expected to be open in the end. Cancelling the dialog does not keep the
    // current one but opens link.zlmr.
    QTest::addColumn<QString>("opened");
    QTest::addColumn<int>("entries");

    QTest::newRow("a catalogue of the program's directory, No")
        << "other.zlmr" << Reply::No << "other.zlmr" << 3;
    QTest::newRow("a catalogue of the program's directory, Yes")
        << "other.zlmr" << Reply::Yes << "other.zlmr" << 3;
    // Closing the prompt does not call off the load: the file dialog still follows.
    QTest::newRow("a catalogue of the program's directory, prompt closed")
        << "other.zlmr" << Reply::Closed << "other.zlmr" << 3;
    QTest::newRow("cancelled: the sites catalogue, No") << "" << Reply::No << "link.zlmr" << 2;
    QTest::newRow("cancelled: the sites catalogue, Yes") << "" << Reply::Yes << "link.zlmr" << 2;
}

void tst_CurrentCatalogue::load()
{
    QFETCH(QString, choice);
    QFETCH(Reply, reply);
    QFETCH(QString, opened);
    QFETCH(int, entries);

    frmZelmora& w = f->start();
    clickCatalogue("mail.zlmr");
    change();
    answerPrompt(reply);
    const QString folder = f->folder.path();
    f->answers.expect([choice, folder](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
        // Qt's dialog folds the label's two blanks into one when it shows it.
        QCOMPARE(dialog->nameFilters(), QStringList({"Zelmora File, *.zlmr (*.zlmr)"}));
        if (choice.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(QDir(folder).filePath(choice));
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    f->control<QAction>("mnuLoad")->trigger();

    QCOMPARE(w.FileNameLoad(), opened);
    QCOMPARE(w.catalogue().links().entryCount(), entries);
    QCOMPARE(f->count(), countPrefix + QString::number(entries));
    QCOMPARE(f->numbers().size(), entries);
    QVERIFY(w.BoolForSAve());
    // Yes writes the catalogue that was open, under its own name, before the dialog.
    QCOMPARE(f->folder.read("mail.zlmr").contains("new.example.com"), reply == Reply::Yes);
}

void tst_CurrentCatalogue::loadFromAnotherFolder()
{
    ProgramFolder elsewhere;
    elsewhere.write("other.zlmr", catalogueBytes({"Elsewhere", "http://e/", "E"}));
    elsewhere.write("foreign.zlmr", catalogueBytes({"Foreign", "http://f/", "F"}));
    frmZelmora& w = f->start();

    const auto choose = [this](const QString& path, bool fails) {
        f->answers.expect([path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        });
        if (fails)
            f->answers.expectMessage();
        f->control<QAction>("mnuLoad")->trigger();
    };

    // Only the bare name counts: the program's own other.zlmr opens.
    choose(elsewhere.filePath("other.zlmr"), false);
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Other"));
    QCOMPARE(w.catalogue().links().entryCount(), 3);

    // A name the program's directory does not hold: told, empty lists, no title.
    choose(elsewhere.filePath("foreign.zlmr"), true);
    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY(f->answers.messages[0].contains("foreign.zlmr"));
    QCOMPARE(w.FileNameLoad(), QStringLiteral("foreign.zlmr"));
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    QCOMPARE(f->count(), countPrefix + "0");
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05"));

    // Saving then creates it in the program's directory, under the title of a catalogue that
    // has none.
    change();
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("foreign.zlmr"),
             catalogueBytes({"Label3", "http://new.example.com/", "new"}));
    QCOMPARE(elsewhere.read("foreign.zlmr"), catalogueBytes({"Foreign", "http://f/", "F"}));
}

void tst_CurrentCatalogue::loadFallbackWithoutSitesCatalogue()
{
    frmZelmora& w = f->start();
    clickCatalogue("other.zlmr");
    QVERIFY(QFile::remove(f->folder.filePath("link.zlmr")));
    f->answers.expect([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        dialog->reject();
    });
    f->answers.expectMessage();
    f->control<QAction>("mnuLoad")->trigger();

    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY(f->answers.messages[0].contains("link.zlmr"));
    QCOMPARE(w.FileNameLoad(), QStringLiteral("link.zlmr"));
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    QCOMPARE(f->count(), countPrefix + "0");
}

void tst_CurrentCatalogue::saveRewritesTheFile()
{
    // Written with LF line ends, so a rewrite shows in the bytes.
    f->folder.write("link.zlmr", "Sites\nhttp://a/\nA\nhttp://b/\n");
    frmZelmora& w = f->start();
    w.catalogue().links().appendMark(1, u'+');
    QSignalSpy shown(f->control<QListView>("lstTest")->model(), &QAbstractItemModel::modelReset);

    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("link.zlmr"),
             QByteArray("Sites\r\nhttp://a/\r\nA\r\nhttp://b/\r\n\r\n"));
    QVERIFY(w.BoolForSAve());
    // Saving leaves the screen alone, test marks included.
    QCOMPARE(f->numbers(), QStringList({"1", "2+"}));
    QCOMPARE(shown.size(), 0);

    // A catalogue in Windows-1251 read and saved again is the very same bytes.
    const QByteArray cyrillic =
        catalogueBytes({QStringLiteral("Каталог «Ё»"), QStringLiteral("http://пример.рф/"),
                        QStringLiteral("Описание — №1")});
    f->folder.write("link.zlmr", cyrillic);
    answerPrompt(Reply::No);
    f->touchEntries();
    clickOption(f->control<QRadioButton>("optMail"));
    clickOption(f->control<QRadioButton>("optSite"));
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("link.zlmr"), cyrillic);
}

void tst_CurrentCatalogue::closing_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("written");

    QTest::newRow("no changes: no prompt") << false << Reply::No << false;
    QTest::newRow("changes, Yes") << true << Reply::Yes << true;
    QTest::newRow("changes, No") << true << Reply::No << false;
    QTest::newRow("changes, prompt closed") << true << Reply::Closed << false;
}

// Follows the same rules as a switch by the list: Yes writes, No and a closed prompt discard, and
// none of the three keeps the window open.
void tst_CurrentCatalogue::closing()
{
    QFETCH(bool, changed);
    QFETCH(Reply, reply);
    QFETCH(bool, written);

    frmZelmora& w = f->start();
    if (changed) {
        change();
        answerPrompt(reply);
    }
    // close() is false when a window refuses to close. Even the prompt closed without an answer
    // must give true here.
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QCOMPARE(f->folder.read("link.zlmr").contains("http://new.example.com/"), written);
}

void tst_CurrentCatalogue::failedSaveKeepsChanges_data()
{
    // The way the save is started: an action's or control's object name, or "close" for the window
    // itself.
    QTest::addColumn<QString>("how");
    QTest::newRow("Save") << "mnuSave";
    QTest::newRow("Yes before a switch") << "FileKatalog";
    QTest::newRow("Yes on closing") << "close";
    QTest::newRow("Yes before Load") << "mnuLoad";
    QTest::newRow("Yes before Mails") << "optMail";
}

void tst_CurrentCatalogue::failedSaveKeepsChanges()
{
    QFETCH(QString, how);

    frmZelmora& w = f->start();
    change();
    // A folder stands where the catalogue would be written: this fails for root too.
    QVERIFY(QFile::remove(f->folder.filePath("link.zlmr")));
    QVERIFY(QDir(f->folder.path()).mkdir("link.zlmr"));

    if (how != "mnuSave")
        answerPrompt(Reply::Yes);
    f->answers.expectMessage();
    if (how == "mnuSave")
        f->control<QAction>("mnuSave")->trigger();
    else if (how == "FileKatalog")
        clickCatalogue("other.zlmr");
    else if (how == "mnuLoad")
        f->control<QAction>("mnuLoad")->trigger(); // no file dialog follows
    else if (how == "optMail")
        clickOption(f->control<QRadioButton>("optMail"));
    else
        QVERIFY(!w.close());

    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY2(f->answers.messages[0].contains("link.zlmr"), qPrintable(f->answers.messages[0]));
    QVERIFY(!w.BoolForSAve());
    QVERIFY(w.isVisible());
    QCOMPARE(w.FileNameLoad(), QStringLiteral("link.zlmr"));
    QCOMPARE(w.catalogue().links().entryCount(), 3);
    QCOMPARE(w.catalogue().links().linkAt(2), QStringLiteral("http://new.example.com/"));
    QVERIFY(QFileInfo(f->folder.filePath("link.zlmr")).isDir());

    // Once the way is clear the same changes are asked about again, and saved.
    QVERIFY(QDir(f->folder.path()).rmdir("link.zlmr"));
    answerPrompt(Reply::Yes);
    QVERIFY(w.close());
    QVERIFY(f->folder.read("link.zlmr").contains("http://new.example.com/"));
}

void tst_CurrentCatalogue::keysHeldFromBeforeDoNotAnswer_data()
{
    // Each autorepeat of a held key comes from the desktop as a release and a press of the
    // same moment. On a quiet machine both have arrived when Qt looks, and it flags them as
    // autorepeats; on a busy one the press arrives apart, and nothing flags either.
    QTest::addColumn<bool>("busy");
    QTest::newRow("autorepeats flagged, as a quiet machine gets them") << false;
    QTest::newRow("autorepeats unflagged, release and press apart, as a busy machine gets them")
        << true;
}

void tst_CurrentCatalogue::keysHeldFromBeforeDoNotAnswer()
{
    QFETCH(bool, busy);
    frmZelmora& w = f->start();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    change();
    QVERIFY(QFile::remove(f->folder.filePath("link.zlmr")));
    QVERIFY(QDir(f->folder.path()).mkdir("link.zlmr"));

    // What the desktop sends to a window that appeared while Enter was held down: the key's
    // autorepeats, then its release. Neither may answer it; only a press made now does.
    const auto heldEnter = [busy](QWidget* modal) {
        QWindow* window = modal->windowHandle();
        if (!busy) {
            QTest::simulateEvent(window, true, Qt::Key_Return, {}, QStringLiteral("\r"), true);
            QTest::simulateEvent(window, false, Qt::Key_Return, {}, QStringLiteral("\r"), true);
            QTest::simulateEvent(window, true, Qt::Key_Return, {}, QStringLiteral("\r"), true);
            QTest::keyRelease(window, Qt::Key_Return);
            return modal->isVisible();
        }
        // The desktop's own times, in milliseconds, far from those of the test's other keys.
        static quint64 time = 4'000'000'000;
        const auto send = [window](QEvent::Type type, quint64 at) {
            QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            key.setTimestamp(at);
            if (type == QEvent::KeyPress) {
                // As the desktop's keys come: the control may claim a press before shortcuts
                // are looked for (none is Enter's here).
                QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier,
                                   QStringLiteral("\r"));
                shortcut.setTimestamp(at);
                QCoreApplication::sendEvent(window->focusObject(), &shortcut);
            }
            QCoreApplication::sendEvent(window, &key);
            QCoreApplication::processEvents();
        };
        for (int repeat = 0; repeat < 3 && modal->isVisible(); ++repeat) {
            time += 33;
            send(QEvent::KeyRelease, time);
            send(QEvent::KeyPress, time);
        }
        // Let go at last: a release with no press of its moment.
        time += 20;
        if (modal->isVisible())
            send(QEvent::KeyRelease, time);
        return modal->isVisible();
    };
    bool promptStayed = false;
    bool messageStayed = false;
    f->answers.expect([&](QWidget* prompt) {
        QCOMPARE(prompt->objectName(), QStringLiteral("frmSave"));
        promptStayed = heldEnter(prompt);
        // Enter on "Yes", pressed anew a moment after the release: the save fails, and its
        // message opens while the key is still down.
        QTest::qWait(20);
        if (prompt->isVisible())
            QTest::keyPress(prompt->windowHandle(), Qt::Key_Return);
    });
    f->answers.expect([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        f->answers.messages << box->text();
        messageStayed = heldEnter(box);
        // A press made now, a moment after the release.
        QTest::qWait(20);
        if (box->isVisible())
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        QVERIFY(!box->isVisible());
    });
    QVERIFY(!w.close());

    QVERIFY(promptStayed);
    QVERIFY(messageStayed);
    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY2(f->answers.messages[0].contains("could not be saved"),
             qPrintable(f->answers.messages[0]));
    QVERIFY(!w.BoolForSAve());
    QVERIFY(w.isVisible());
    QCOMPARE(w.catalogue().links().entryCount(), 3);
}

void tst_CurrentCatalogue::fullDiskLeavesTheOldFileWhole_data()
{
    // Small saves are the ones Qt's own buffer swallowed whole, so that only the last flush
    // failed, unreported; with a little room left a write stops short without an error.
    QTest::addColumn<int>("entries");
    // What is left free on the disk before the save.
    QTest::addColumn<int>("room");
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("one line: the title alone") << 0 << 0 << false;
    QTest::newRow("12 entries") << 12 << 0 << false;
    QTest::newRow("3,000 entries") << 3000 << 0 << false;
    // 3,000 entries come to about 150,000 bytes at one byte per character, so with room for 6000
    // the write begins well and stops part of the way.
    QTest::newRow("3,000 entries, a little room left") << 3000 << 6000 << false;
    // Written in place: the room is asked for before a byte of the old file is touched.
    QTest::newRow("3,000 entries, a second hard link") << 3000 << 0 << true;
}

void tst_CurrentCatalogue::fullDiskLeavesTheOldFileWhole()
{
    QFETCH(int, entries);
    QFETCH(int, room);
    QFETCH(bool, hardLink);

    ScratchDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    const QByteArray old = sites();
    const QString path = disk.filePath("link.zlmr");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
    }
    if (hardLink)
        QCOMPARE(link(QFile::encodeName(path).constData(),
                      QFile::encodeName(disk.filePath("second.zlmr")).constData()),
                 0);
    QVERIFY(disk.fill(room));

    Services services = f->folder.services();
    services.programDirectory =
        std::make_unique<FixedProgramDirectory>(disk.path(), f->folder.statePath());
    f->window = std::make_unique<frmZelmora>(std::move(services));
    frmZelmora& w = *f->window;
    w.show();
    QCOMPARE(w.catalogue().location(), path);
    QCOMPARE(QFile(path).size(), old.size());
    LinkListModel& links = w.catalogue().links();
    QCOMPARE(links.entryCount(), 2);
    while (links.entryCount() > entries)
        links.remove(0);
    for (int i = links.entryCount(); i < entries; ++i)
        links.append(QStringLiteral("http://big.example.com/%1").arg(i), QString(20, u'ж'));

    f->answers.expectMessage();
    f->control<QAction>("mnuSave")->trigger();
    // The file, and the system's own words for what went wrong.
    QCOMPARE(f->answers.messages,
             QStringList{QStringLiteral("Zelmora05|The catalogue \"%1\" could not be saved:\n"
                                        "No space left on device\n\n"
                                        "Your changes are still on screen.")
                             .arg(path)});
    QVERIFY(!w.BoolForSAve());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    QStringList left{"filler", "link.zlmr"};
    if (hardLink)
        left << "second.zlmr";
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), left);
    f->window.reset();
}

// A write into the catalogue itself (it has a second hard link) that fails half way, here at the
// file size the system allows: the old content is put back at once, from the copy kept
// meanwhile, and the message has only the system's reason.
void tst_CurrentCatalogue::failedWriteInPlacePutsTheOldFileBack()
{
    const QString path = f->folder.filePath("link.zlmr");
    ProgramFolder elsewhere;
    QCOMPARE(link(QFile::encodeName(path).constData(),
                  QFile::encodeName(elsewhere.filePath("second.zlmr")).constData()),
             0);
    frmZelmora& w = f->start();
    LinkListModel& links = w.catalogue().links();
    for (int i = 0; i < 3000; ++i)
        links.append(QStringLiteral("http://big.example.com/%1").arg(i), QString(20, u'ж'));
    const QStringList files = QDir(f->folder.path()).entryList(QDir::Files | QDir::Hidden);

    // Room for the copy, not for the new content: the write that goes past fails.
    {
        struct rlimit before;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit lower = before;
        lower.rlim_cur = rlim_t(sites().size() + 8192);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &lower), 0);
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, previous);
        });
        f->answers.expectMessage();
        f->control<QAction>("mnuSave")->trigger();
    }

    QCOMPARE(f->answers.messages,
             QStringList{QStringLiteral("Zelmora05|The catalogue \"%1\" could not be saved:\n"
                                        "File too large\n\n"
                                        "Your changes are still on screen.")
                             .arg(path)});
    QVERIFY(!w.BoolForSAve());
    QCOMPARE(f->folder.read("link.zlmr"), sites());
    QCOMPARE(elsewhere.read("second.zlmr"), sites());
    QCOMPARE(QDir(f->folder.path()).entryList(QDir::Files | QDir::Hidden), files);
}

// The real zlmr, cut short in the middle of writing into the catalogue itself (it has a second
// hard link): the window's next start puts the old catalogue back whole before it reads it,
// and says so in one message.
void tst_CurrentCatalogue::saveCutShortIsPutBackAtStart()
{
    const QString path = f->folder.filePath("link.zlmr");
    ProgramFolder elsewhere;
    QCOMPARE(link(QFile::encodeName(path).constData(),
                  QFile::encodeName(elsewhere.filePath("second.zlmr")).constData()),
             0);
    const QString zlmr = elsewhere.filePath("zlmr");
    QVERIFY(QFile::copy(QStringLiteral(ZLMR_PROGRAM), zlmr));
    QString list;
    for (int i = 0; i < 60000; ++i)
        list += QStringLiteral("http://new%1.example.com/a/longer/path\n").arg(i);
    elsewhere.write("list.txt", list.toUtf8());

    CutShortRun run;
    run.program = zlmr;
    run.arguments = QStringList{"import", elsewhere.filePath("list.txt"), "-o", path, "--force"};
    run.home = elsewhere.path();
    // Past the copy, inside the new content.
    run.limit = sites().size() + 1024 * 1024;
    const CutShort cut = runCutShort(run);
    QVERIFY2(cut.cutShort, qPrintable(cut.err));
    QCOMPARE(f->folder.read("link.zlmr").size(), run.limit);
    QVERIFY(!f->folder.read("link.zlmr").startsWith(sites().left(20)));

    f->answers.expectMessage();
    frmZelmora& w = f->start();
    QCOMPARE(f->answers.messages,
             QStringList{QStringLiteral("Zelmora05|\"%1\" was being saved when the program "
                                        "stopped, and was left half written. It has been put "
                                        "back as it was before that save.")
                             .arg(path)});
    QCOMPARE(f->links(), QStringList({"http://a.example.com/", "http://b.example.com/"}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Сайты"));
    QCOMPARE(f->folder.read("link.zlmr"), sites());
    QCOMPARE(elsewhere.read("second.zlmr"), sites());
    QCOMPARE(QDir(f->folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"link.zlmr", "mail.zlmr", "other.zlmr"}));
}

// What saves cut short left in the program folder goes at the window's start, and at its next
// save, once a minute old: never a file a save running now holds, nor one of another name.
void tst_CurrentCatalogue::leftoversGoAtStartAndSave()
{
    for (const char* name : {".zelmora05-save-1f2e", ".zelmora05-save-held", ".zelmora05-save-new",
                             ".zelmora05-saved"})
        f->folder.write(name, other());
    const int holder =
        open(QFile::encodeName(f->folder.filePath(".zelmora05-save-held")), O_RDONLY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    const auto release = qScopeGuard([holder] { close(holder); });
    QCOMPARE(flock(holder, LOCK_EX), 0);
    for (const char* name : {".zelmora05-save-1f2e", ".zelmora05-save-held", ".zelmora05-saved"})
        QVERIFY(age(f->folder.filePath(name), 120));
    const auto files = [this] {
        return QDir(f->folder.path()).entryList(QDir::Files | QDir::Hidden);
    };

    f->start();
    QCOMPARE(files(), QStringList({".zelmora05-save-held", ".zelmora05-save-new",
                                   ".zelmora05-saved", "link.zlmr", "mail.zlmr", "other.zlmr"}));
    QVERIFY(age(f->folder.filePath(".zelmora05-save-new"), 120));
    change();
    f->control<QAction>("mnuSave")->trigger();
    QVERIFY(f->answers.messages.isEmpty());
    QCOMPARE(files(), QStringList({".zelmora05-save-held", ".zelmora05-saved", "link.zlmr",
                                   "mail.zlmr", "other.zlmr"}));
}

// The catalogue's file is there, but the window could not read it: a save would replace what it
// holds with what the window shows, so it asks in its own words, and No keeps the file.
void tst_CurrentCatalogue::unreadCatalogueIsReplacedOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("replace");
    // Three kinds of unreadable file, three ways to save and two answers make 18 rows.
    for (const char* kind : {"over the size bound", "mode 0200", "a named pipe"}) {
        for (const char* how : {"mnuSave", "FileKatalog", "close"}) {
            QTest::addRow("%s, %s, Yes: replaced", kind, how) << kind << how << true;
            QTest::addRow("%s, %s, No: kept, held", kind, how) << kind << how << false;
        }
    }
}

void tst_CurrentCatalogue::unreadCatalogueIsReplacedOnlyWhenAsked()
{
    QFETCH(QString, kind);
    QFETCH(QString, how);
    QFETCH(bool, replace);

    // Root reads whatever the mode says; here it meets the mode as any user does.
    WithoutPowers asUser(WithoutPowers::Permissions);
    const QString path = f->folder.filePath("link.zlmr");
    QVERIFY(QFile::remove(path));
    if (kind == "over the size bound") {
        // Sparse: no disk is used.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(CatalogueFile::maxFileSize + 1));
    } else if (kind == "mode 0200") {
        f->folder.write("link.zlmr", sites());
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    } else {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    const Node before = node(path);

    // Refused at open, as it should be.
    f->answers.expectMessage();
    frmZelmora& w = f->start();
    QCOMPARE(f->answers.messages.size(), 1);
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    change();

    if (how != "mnuSave")
        answerPrompt(Reply::Yes);
    f->answers.expectQuestion(replace);
    bool closed = false;
    if (how == "mnuSave")
        f->control<QAction>("mnuSave")->trigger();
    else if (how == "FileKatalog")
        clickCatalogue("other.zlmr");
    else
        closed = w.close();

    QCOMPARE(f->answers.messages.size(), 2);
    QCOMPARE(f->answers.messages[1], unreadQuestion("link.zlmr", "1 entry"));
    QCOMPARE(w.BoolForSAve(), replace);
    // No holds the switch or the close: the change stays on screen.
    if (how == "FileKatalog")
        QCOMPARE(w.FileNameLoad(), replace ? QString("other.zlmr") : QString("link.zlmr"));
    if (how == "close")
        QCOMPARE(closed, replace);
    if (!replace)
        QVERIFY(w.catalogue().links().containsLink("http://new.example.com/"));

    asUser.restore();
    const Node after = node(path);
    // Read back by its owner, who may make it readable first: only root reads a mode-0200 file
    // as it stands.
    const auto content = [&] {
        if (kind == "mode 0200")
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return f->folder.read("link.zlmr");
    };
    if (replace) {
        QVERIFY(S_ISREG(after.mode));
        // A file keeps its mode; what stood there in place of one does not pass its own on.
        if (kind == "mode 0200")
            QCOMPARE(after.mode & 07777, mode_t(0200));
        QCOMPARE(content(), catalogueBytes({"Label3", "http://new.example.com/", "new"}));
    } else {
        QCOMPARE(after.inode, before.inode);
        QCOMPARE(after.mode, before.mode);
        QCOMPARE(after.size, before.size);
        if (kind == "mode 0200")
            QCOMPARE(content(), sites());
    }
}

void tst_CurrentCatalogue::saveKeepsTheFile_data()
{
    QTest::addColumn<QString>("file");
    // The file is written into, not replaced by a new one.
    QTest::addColumn<bool>("inPlace");
    // The catalogue saved is shorter than the file: nothing of the old one may stay after it.
    QTest::addColumn<bool>("shorter");
    QTest::newRow("a plain file: a new one renamed over it") << "plain" << false << false;
    QTest::newRow("a folder that takes no new file: in place")
        << "read-only folder" << true << false;
    QTest::newRow("a second hard link: in place") << "hard link" << true << false;
    QTest::newRow("another owner, given to the new file") << "another owner" << false << false;
    QTest::newRow("another owner not ours to give: in place") << "owner not ours" << true << false;
    QTest::newRow("a symlink: its target replaced") << "symlink" << false << false;
    QTest::newRow("a second hard link, a shorter catalogue: no old tail")
        << "hard link" << true << true;
    QTest::newRow("a folder that takes no new file, a shorter catalogue: no old tail")
        << "read-only folder" << true << true;
}

void tst_CurrentCatalogue::saveKeepsTheFile()
{
    QFETCH(QString, file);
    QFETCH(bool, inPlace);
    QFETCH(bool, shorter);

    const QString path = f->folder.filePath("link.zlmr");
    ProgramFolder elsewhere;
    // The file whose inode, owner and mode are looked at.
    QString target = path;
    if (file == "symlink") {
        target = elsewhere.filePath("sites.zlmr");
        QVERIFY(QFile::rename(path, target));
        QVERIFY(QFile::link(target, path));
    }
    // A mode a new file would not get by itself.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    std::optional<WithoutPowers> powers;
    std::function<void()> undo = [] {};
    if (file == "another owner" || file == "owner not ours") {
        if (!WithoutPowers::runningAsRoot())
            QSKIP("only root gives a file to another owner");
        QCOMPARE(chown(QFile::encodeName(path).constData(), 4321, 4321), 0);
        if (file == "owner not ours")
            powers.emplace(WithoutPowers::Owners);
    } else if (file == "read-only folder") {
        powers.emplace(WithoutPowers::Permissions);
        const QString folder = f->folder.path();
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        undo = [folder] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
    } else if (file == "hard link") {
        QCOMPARE(link(QFile::encodeName(path).constData(),
                      QFile::encodeName(elsewhere.filePath("second.zlmr")).constData()),
                 0);
    }
    const auto restore = qScopeGuard([&] { undo(); });
    const Node before = node(target);
    const QDir targetFolder = QFileInfo(target).dir();
    const QStringList files = targetFolder.entryList(QDir::Files | QDir::Hidden);

    frmZelmora& w = f->start();
    if (shorter) {
        w.catalogue().links().remove(0);
    } else {
        change();
    }
    f->control<QAction>("mnuSave")->trigger();
    QVERIFY2(f->answers.messages.isEmpty(), qPrintable(f->answers.messages.join('\n')));
    QVERIFY(w.BoolForSAve());
    powers.reset();
    undo();

    const QByteArray saved =
        shorter ? catalogueBytes({QStringLiteral("Сайты"), "http://b.example.com/", "B"})
                : catalogueBytes({QStringLiteral("Сайты"), "http://a.example.com/", "A",
                                  "http://b.example.com/", "B", "http://new.example.com/", "new"});
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), saved);
    const Node after = node(target);
    QCOMPARE(after.inode == before.inode, inPlace);
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(after.mode & 07777, mode_t(0640));
    if (file == "hard link") {
        QCOMPARE(elsewhere.read("second.zlmr"), saved);
        QCOMPARE(after.links, nlink_t(2));
    }
    if (file == "symlink")
        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
    // Nothing of the save is left beside it, nor in the state folder.
    QCOMPARE(targetFolder.entryList(QDir::Files | QDir::Hidden), files);
    QCOMPARE(QDir(f->folder.statePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_CurrentCatalogue::saveKeepsAccessListsAndAttributes_data()
{
    // The list the catalogue has, the folder's default list, the extended attribute.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("folderDefault");
    QTest::addColumn<bool>("attribute");
    // With a list, the group bits of the mode are its mask (here rw-, where the group itself
    // may only read).
    const QString list = QStringLiteral("u::rw-,u:4321:rw-,g::r--,m::rw-,o::---");
    QTest::newRow("an access control list: the group not given write") << list << "" << false;
    QTest::newRow("a user extended attribute") << ""
                                               << "" << true;
    QTest::newRow("both") << list << "" << true;
    // A new file takes the folder's default list: another user could read the catalogue.
    QTest::newRow("a folder's default list: not taken by the catalogue")
        << ""
        << "u::rwx,u:4321:rwx,g::r-x,m::rwx,o::---" << false;
}

// A save renames a new file over the catalogue, which must be what the old one was: its access
// control list, its extended attributes, and no permission wider.
void tst_CurrentCatalogue::saveKeepsAccessListsAndAttributes()
{
    QFETCH(QString, list);
    QFETCH(QString, folderDefault);
    QFETCH(bool, attribute);

    // The scratch folder itself, else a disk of the test's own, else a folder in the build
    // folder: the first whose file system holds both.
    QString why;
    std::optional<ScratchDisk> disk;
    std::optional<QTemporaryDir> inBuild;
    QString folder = f->folder.path();
    if (!holdsAccessLists(folder, why)) {
        disk.emplace("1m");
        folder = disk->path();
        if (!disk->mounted()) {
            why += QStringLiteral("a tmpfs of its own: %1; ").arg(disk->why());
            folder.clear();
        }
    }
    if (folder.isEmpty() || !holdsAccessLists(folder, why)) {
        inBuild.emplace(QDir::currentPath() + QStringLiteral("/acl-XXXXXX"));
        folder = inBuild->path();
        if (!holdsAccessLists(folder, why))
            QSKIP(qPrintable(QStringLiteral("no file system here holds access control lists "
                                            "and user extended attributes: %1")
                                 .arg(why)));
    }
    const QString path = folder + QStringLiteral("/link.zlmr");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(sites()), sites().size());
    }
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    if (!list.isEmpty())
        QVERIFY(setAccessList(path, qPrintable(list)));
    if (!folderDefault.isEmpty())
        QVERIFY(setAccessList(folder, qPrintable(folderDefault), ACL_TYPE_DEFAULT));
    const auto noDefault =
        qScopeGuard([&] { acl_delete_def_file(QFile::encodeName(folder).constData()); });
    const QByteArray origin = "copied from a Windows disk";
    if (attribute)
        QCOMPARE(setxattr(QFile::encodeName(path).constData(), "user.origin", origin.constData(),
                          size_t(origin.size()), 0),
                 0);
    const Node before = node(path);
    const QString listBefore = accessList(path);

    Services services = f->folder.services();
    services.programDirectory =
        std::make_unique<FixedProgramDirectory>(folder, f->folder.statePath());
    f->window = std::make_unique<frmZelmora>(std::move(services));
    f->window->show();
    change();
    f->control<QAction>("mnuSave")->trigger();
    QVERIFY2(f->answers.messages.isEmpty(), qPrintable(f->answers.messages.join('\n')));
    f->window.reset();

    const Node after = node(path);
    // A new file, renamed over the old one.
    QVERIFY(after.inode != before.inode);
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(accessList(path), listBefore);
    if (attribute) {
        char value[64] = {};
        QCOMPARE(getxattr(QFile::encodeName(path).constData(), "user.origin", value, sizeof value),
                 ssize_t(origin.size()));
        QCOMPARE(QByteArray(value), origin);
    }
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("http://new.example.com/"));
}

void tst_CurrentCatalogue::catalogueListFollowsTheFolder()
{
    frmZelmora& w = f->start();
    clickCatalogue("other.zlmr");
    auto* list = f->control<QListWidget>("FileKatalog");

    // One catalogue written by another program, one renamed into place (as zlmr import
    // does), one taken away.
    f->folder.write("Aardvark.zlmr", other());
    f->folder.write(".partial", other());
    QVERIFY(QFile::rename(f->folder.filePath(".partial"), f->folder.filePath("new.zlmr")));
    QVERIFY(QFile::remove(f->folder.filePath("mail.zlmr")));
    QTRY_COMPARE(f->catalogueList(),
                 QStringList({"Aardvark.zlmr", "link.zlmr", "new.zlmr", "other.zlmr"}));
    // The selection stays on its name, and nothing was opened by the change.
    QCOMPARE(list->currentItem()->text(), QStringLiteral("other.zlmr"));
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("other.zlmr"));
    QVERIFY(f->answers.messages.isEmpty());

    // A newcomer opens like any other.
    clickCatalogue("new.zlmr");
    QCOMPARE(w.FileNameLoad(), QStringLiteral("new.zlmr"));
    QCOMPARE(w.catalogue().links().entryCount(), 3);

    // The selected one taken away: no row stays selected, and the open catalogue stays open.
    QVERIFY(QFile::remove(f->folder.filePath("new.zlmr")));
    QTRY_COMPARE(f->catalogueList(), QStringList({"Aardvark.zlmr", "link.zlmr", "other.zlmr"}));
    QCOMPARE(list->currentItem(), nullptr);
    QVERIFY(list->selectedItems().isEmpty());
    QCOMPARE(w.FileNameLoad(), QStringLiteral("new.zlmr"));
    QCOMPARE(w.catalogue().links().entryCount(), 3);

    // One renamed: as many files as before, under another name.
    QVERIFY(QFile::rename(f->folder.filePath("Aardvark.zlmr"), f->folder.filePath("Zebra.zlmr")));
    QTRY_COMPARE(f->catalogueList(), QStringList({"link.zlmr", "other.zlmr", "Zebra.zlmr"}));
    clickCatalogue("Zebra.zlmr");
    QCOMPARE(w.FileNameLoad(), QStringLiteral("Zebra.zlmr"));
}

// A catalogue copied from a Windows disk has its name in Windows-1251, which is no UTF-8: the
// list shows it by that name, and it opens, saves and is followed by the bytes it has.
void tst_CurrentCatalogue::catalogueNamedInWindows1251()
{
    const QByteArray folder = QFile::encodeName(f->folder.path());
    const QByteArray path = folder + '/' + CatalogueFormat::encode(u"Привет.zlmr");
    QVERIFY(NativeFiles::write(
        path, catalogueBytes({QStringLiteral("Привет"), "http://privet.example.com/", "П"})));
    // Qt's own removal of the folder does not see it.
    const auto removeIt = qScopeGuard([&] { ::unlink(path.constData()); });
    const QList<QByteArray> files = NativeFiles::names(folder);

    frmZelmora& w = f->start();
    QCOMPARE(f->catalogueList(),
             QStringList({"link.zlmr", "mail.zlmr", "other.zlmr", QStringLiteral("Привет.zlmr")}));
    clickCatalogue(QStringLiteral("Привет.zlmr"));
    QVERIFY2(f->answers.messages.isEmpty(), qPrintable(f->answers.messages.join('\n')));
    QCOMPARE(f->links(), QStringList({"http://privet.example.com/"}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Привет"));

    // Written into by another program: read again.
    QVERIFY(NativeFiles::write(
        path, catalogueBytes({QStringLiteral("Привет"), "http://privet.example.com/", "П",
                              "http://again.example.com/", "Ещё"})));
    QTRY_COMPARE(f->links(),
                 QStringList({"http://privet.example.com/", "http://again.example.com/"}));

    // Saved into the file of that name, not into a new one of another.
    change();
    f->control<QAction>("mnuSave")->trigger();
    QVERIFY2(f->answers.messages.isEmpty(), qPrintable(f->answers.messages.join('\n')));
    QCOMPARE(NativeFiles::read(path),
             catalogueBytes({QStringLiteral("Привет"), "http://privet.example.com/", "П",
                             "http://again.example.com/", QStringLiteral("Ещё"),
                             "http://new.example.com/", "new"}));
    QCOMPARE(NativeFiles::names(folder), files);

    // Taken away: it leaves the list.
    QCOMPARE(::unlink(path.constData()), 0);
    QTRY_COMPARE(f->catalogueList(), QStringList({"link.zlmr", "mail.zlmr", "other.zlmr"}));
}

void tst_CurrentCatalogue::openCatalogueFollowsItsFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("written into by another program") << "in place";
    QTest::newRow("replaced by a file renamed over it") << "renamed";
    QTest::newRow("its symlink's target written into") << "symlink";
}

void tst_CurrentCatalogue::openCatalogueFollowsItsFile()
{
    QFETCH(QString, how);

    ProgramFolder elsewhere;
    QString path = f->folder.filePath("link.zlmr");
    if (how == "symlink") {
        elsewhere.write("sites.zlmr", sites());
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(elsewhere.filePath("sites.zlmr"), path));
        path = elsewhere.filePath("sites.zlmr");
    }
    const auto rewrite = [&](const QStringList& lines) {
        const QByteArray bytes = catalogueBytes(lines);
        if (how == "renamed") {
            f->folder.write(".next", bytes);
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(f->folder.filePath(".next"), path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
        }
    };
    frmZelmora& w = f->start();
    f->select(1);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

    // An entry put in before the selected one: the selection moves with its link.
    rewrite({QStringLiteral("Сайты (правка)"), "http://first.example.com/", "First",
             "http://a.example.com/", "A", "http://b.example.com/", "B"});
    QTRY_COMPARE(f->links(), QStringList({"http://first.example.com/", "http://a.example.com/",
                                          "http://b.example.com/"}));
    QCOMPARE(w.selectedIndex(), 2);
    QCOMPARE(f->description(), QStringLiteral("B"));
    QCOMPARE(f->numbers(), plainNumbers(3));
    QCOMPARE(f->count(), countPrefix + "3");
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Сайты (правка)"));
    QVERIFY(w.BoolForSAve());
    // Read, not chosen: the clipboard keeps what the user put there.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

    // The selected link gone: nothing is selected.
    rewrite({QStringLiteral("Сайты"), "http://a.example.com/", "A"});
    QTRY_COMPARE(f->links(), QStringList({"http://a.example.com/"}));
    QCOMPARE(w.selectedIndex(), -1);
    QCOMPARE(f->description(), QString());

    // What the window read is what it knows: a save asks nothing.
    change();
    f->control<QAction>("mnuSave")->trigger();
    QVERIFY(f->answers.messages.isEmpty());
}

void tst_CurrentCatalogue::unsavedChangesAreNotReadOver()
{
    frmZelmora& w = f->start();
    change();
    const WindowState before = f->state();
    const QByteArray edited =
        catalogueBytes({QStringLiteral("Сайты"), "http://edited.example.com/", "typed elsewhere"});
    f->folder.write("link.zlmr", edited);
    // The list follows the folder in the same step: once it shows this file, the change of
    // link.zlmr has been seen too.
    f->folder.write("seen.zlmr", other());
    QTRY_VERIFY(f->catalogueList().contains("seen.zlmr"));
    QCOMPARE(f->state(), before);
    QVERIFY(!w.BoolForSAve());

    // The save decides, asking first.
    f->answers.expectQuestion(false);
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->answers.messages,
             QStringList{"Zelmora05|The catalogue \"link.zlmr\" was changed by another program "
                         "since it was opened. Overwrite it?"});
    QCOMPARE(f->folder.read("link.zlmr"), edited);
}

// An edit works on the rows it was opened on: the file is read again only once it is over.
void tst_CurrentCatalogue::nothingIsReadUnderAModalWindow()
{
    f->start();
    const QStringList shown = f->links();
    // Runs while the add window is open. The file is changed under it, and the window gets the
    // time to notice.
    f->answers.expect([&](QWidget* modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("frmAdd"));
        f->folder.write("link.zlmr", catalogueBytes({QStringLiteral("Сайты"),
                                                     "http://edited.example.com/", "E"}));
        f->folder.write("seen.zlmr", other());
        // The list of catalogues does go on following the folder behind a modal window; only the
        // reading of the open catalogue waits.
        QTRY_VERIFY(f->catalogueList().contains("seen.zlmr"));
        QCOMPARE(f->links(), shown);
        ModalAnswerer::clickButton(modal, "Command1");
    });
    f->control<QAction>("mnuADD")->trigger();
    // Zero shows that the add window did open and the checks inside it ran.
    QCOMPARE(f->answers.pending(), 0);
    // The postponed read comes after the modal window has ended, by way of the event loop, so it
    // is waited for.
    QTRY_COMPARE(f->links(), QStringList({"http://edited.example.com/"}));
}

void tst_CurrentCatalogue::changedOnDiskAsksFirst_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("overwrite");
    // Three ways to save and two answers, 6 rows.
    for (const char* how : {"mnuSave", "FileKatalog", "close"}) {
        QTest::addRow("%s, Yes: overwritten", how) << how << true;
        QTest::addRow("%s, No: kept, held", how) << how << false;
    }
}

// Another program (a text editor) rewrote the catalogue while it was open here.
void tst_CurrentCatalogue::changedOnDiskAsksFirst()
{
    QFETCH(QString, how);
    QFETCH(bool, overwrite);

    frmZelmora& w = f->start();
    change();
    const QByteArray edited =
        catalogueBytes({QStringLiteral("Сайты"), "http://edited.example.com/", "typed elsewhere"});
    f->folder.write("link.zlmr", edited);

    if (how != "mnuSave")
        answerPrompt(Reply::Yes);
    f->answers.expectQuestion(overwrite);
    bool closed = false;
    if (how == "mnuSave")
        f->control<QAction>("mnuSave")->trigger();
    else if (how == "FileKatalog")
        clickCatalogue("other.zlmr");
    else
        closed = w.close();

    QCOMPARE(f->answers.messages,
             QStringList{"Zelmora05|The catalogue \"link.zlmr\" was changed by another program "
                         "since it was opened. Overwrite it?"});
    const QByteArray onDisk = f->folder.read("link.zlmr");
    QCOMPARE(onDisk.contains("http://new.example.com/"), overwrite);
    QCOMPARE(onDisk == edited, !overwrite);
    QCOMPARE(w.BoolForSAve(), overwrite);
    // No holds the switch or the close, as a failed save does: the changes stay on screen.
    if (how == "FileKatalog")
        QCOMPARE(w.FileNameLoad(), overwrite ? QString("other.zlmr") : QString("link.zlmr"));
    if (how == "close")
        QCOMPARE(closed, overwrite);
    if (!overwrite)
        QVERIFY(w.catalogue().links().containsLink("http://new.example.com/"));

    // Once written, the file is what this window knows: the next save asks nothing.
    if (overwrite && how == "mnuSave") {
        f->control<QAction>("mnuSave")->trigger();
        QCOMPARE(f->answers.messages.size(), 1);
    }
}

// Two windows on one program folder: what one saved is not lost to the other without a word.
void tst_CurrentCatalogue::changedOnDiskTwoWindows()
{
    frmZelmora& a = f->start();
    frmZelmora b(f->folder.services());
    b.show();
    b.catalogue().links().append("http://from-b.example.com/", "B's entry");
    b.findChild<QAction*>("mnuSave")->trigger();
    QVERIFY(b.BoolForSAve());
    QVERIFY(f->folder.read("link.zlmr").contains("http://from-b.example.com/"));

    change();
    f->answers.expectQuestion(false);
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY(f->folder.read("link.zlmr").contains("http://from-b.example.com/"));
    QVERIFY(!a.BoolForSAve());
}

// The question is only for content that would be lost. In these rows there is none: the file is as
// it was read, or it is gone.
void tst_CurrentCatalogue::unchangedOnDiskIsWrittenSilently_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("untouched") << "untouched";
    QTest::newRow("rewritten with the same bytes") << "same bytes";
    QTest::newRow("deleted") << "deleted";
}

void tst_CurrentCatalogue::unchangedOnDiskIsWrittenSilently()
{
    QFETCH(QString, meanwhile);

    f->start();
    change();
    const QString path = f->folder.filePath("link.zlmr");
    if (meanwhile == "same bytes") {
        f->folder.write("link.zlmr", sites());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Moves the time an hour back, so that the file's date surely differs from what the window
        // saw. The bytes are the same, so a comparison by date alone would ask without need.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    } else if (meanwhile == "deleted") {
        // With no file there is nothing to overwrite, and the save creates it again.
        QVERIFY(QFile::remove(path));
    }
    f->control<QAction>("mnuSave")->trigger();
    QVERIFY(f->answers.messages.isEmpty());
    QVERIFY(f->folder.read("link.zlmr").contains("http://new.example.com/"));
}

void tst_CurrentCatalogue::largeCatalogueLoadsWhole()
{
    QByteArray bytes("Big\r\n");
    // Enough entries to make the file well over a megabyte, so one that is only partly read or
    // written would be noticed.
    const int count = 40000;
    for (int i = 0; i < count; ++i)
        bytes += "http://h.example.com/" + QByteArray::number(i) + "\r\n\xEE\xEF\xE8\xF1\r\n";
    f->folder.write("link.zlmr", bytes);
    frmZelmora& w = f->start();

    QCOMPARE(w.catalogue().links().entryCount(), count);
    QCOMPARE(f->count(), countPrefix + "40000");
    const auto* numbers = f->control<QListView>("lstTest")->model();
    QCOMPARE(numbers->rowCount(), count);
    // The last row, number 39999 counted from 0, has to carry the label 40000.
    QCOMPARE(numbers->index(count - 1, 0).data().toString(), QStringLiteral("40000"));
    QCOMPARE(w.catalogue().links().descriptionAt(count - 1), QStringLiteral("опис"));

    // Nothing was changed, but Save writes all the same.
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("link.zlmr"), bytes);
}

void tst_CurrentCatalogue::lineBreaksAreSavedAsBlanks()
{
    frmZelmora& w = f->start();
    // All three kinds of line break in one description. CR LF must become a single blank, not two.
    // The file gives each field one line, so a break written as it is would turn "two" into the
    // next link and shift every later pair.
    w.catalogue().links().replace(0, "http://a.example.com/", "one\r\ntwo\nthree\rfour");
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("link.zlmr"),
             catalogueBytes({QStringLiteral("Сайты"), "http://a.example.com/", "one two three four",
                             "http://b.example.com/", "B"}));
}

// The moc output included below it is needed because a class with Q_OBJECT is defined in this
// source file and not in a header.
ZELMORA_TEST_MAIN(tst_CurrentCatalogue)
#include "tst_currentcatalogue.moc"
