// Which catalogue is open, switching, loading, saving, the save prompt and closing, driven
// through the real main window in a scratch program directory.
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "catalogue/CatalogueFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLocalServer>
#include <QMessageBox>
#include <QSignalSpy>
#include <QWindow>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

const QString countPrefix = QStringLiteral("Всего ссылок:  ");

// Clicks an option button on its caption, where a user clicks it.
void clickOption(QRadioButton* option)
{
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
}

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

enum class Reply { Yes, No, Closed };

} // namespace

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
    void emptyCatalogueKeepsTheTitle();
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
    void keysHeldFromBeforeDoNotAnswer();
    void fullDiskLeavesTheOldFileWhole_data();
    void fullDiskLeavesTheOldFileWhole();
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

    std::unique_ptr<MainWindowFixture> f;
};

void tst_CurrentCatalogue::init()
{
    f = std::make_unique<MainWindowFixture>();
    f->folder.write("link.zlmr", sites());
    f->folder.write("mail.zlmr", mails());
    f->folder.write("other.zlmr", other());
}

void tst_CurrentCatalogue::cleanup()
{
    QCOMPARE(f->answers.pending(), 0);
    f.reset();
    verifyNoWindowLeft();
}

void tst_CurrentCatalogue::clickCatalogue(const QString& name)
{
    auto* list = f->control<QListWidget>("FileKatalog");
    const auto items = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(items.size() == 1, qPrintable(name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(items.first()).center());
}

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
    f->window->catalogue().BoolForSAve = false;
}

void tst_CurrentCatalogue::startUp()
{
    f->folder.write("Upper.ZLMR", other());
    f->folder.write("backup.zlmr.old", other());
    f->folder.write("notes.txt", "not a catalogue");
    QDir(f->folder.path()).mkdir("folder.zlmr");
    frmZelmora& w = f->start();

    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Сайты"));
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("link.zlmr"));
    QVERIFY(w.catalogue().BoolForSAve);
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
    QVERIFY(w.catalogue().BoolForSAve);

    // A later save creates the file, with the title the window was laid out with.
    change();
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("link.zlmr"),
             catalogueBytes({"Label3", "http://new.example.com/", "new"}));
}

void tst_CurrentCatalogue::catalogueList_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<Reply>("reply");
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

    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("other.zlmr"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Other"));
    QCOMPARE(f->numbers(), QStringList({"1", "2", "3"}));
    QCOMPARE(f->count(), countPrefix + "3");
    QVERIFY(w.catalogue().BoolForSAve);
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
    QVERIFY(w.catalogue().BoolForSAve);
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
    QVERIFY(!w.catalogue().BoolForSAve);

    // The first arrow key opens the first catalogue: link.zlmr, read again from its file.
    f->folder.write("link.zlmr", catalogueBytes({"Changed", "http://changed.example.com/", "C"}));
    answerPrompt(Reply::No);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("link.zlmr"));
    QCOMPARE(f->links(), QStringList({"http://changed.example.com/"}));

    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("mail.zlmr"));
    QCOMPARE(f->links(), QStringList({"x@example.com"}));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("other.zlmr"));
}

void tst_CurrentCatalogue::sitesAndMails()
{
    frmZelmora& w = f->start();
    auto* optMail = f->control<QRadioButton>("optMail");
    auto* optSite = f->control<QRadioButton>("optSite");

    change();
    answerPrompt(Reply::No);
    clickOption(optMail);
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("mail.zlmr"));
    QCOMPARE(f->links(), QStringList({"x@example.com"}));
    QVERIFY(optMail->isChecked() && !optSite->isChecked());

    // Mails again: neither a prompt nor a reload, but the marks go.
    w.catalogue().links().appendMark(0, u'+');
    change();
    clickOption(optMail);
    QCOMPARE(w.catalogue().links().entryCount(), 2);
    QVERIFY(!w.catalogue().BoolForSAve);
    QCOMPARE(f->numbers(), QStringList({"1", "2"}));

    answerPrompt(Reply::Yes);
    clickOption(optSite);
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("link.zlmr"));
    QCOMPARE(f->links().size(), 2);
    QVERIFY(f->folder.read("mail.zlmr").contains("http://new.example.com/"));

    // A mail catalogue opened from the list: Mails then renumbers only, Sites switches.
    clickCatalogue("mail.zlmr");
    QVERIFY(optSite->isChecked());
    w.catalogue().links().appendMark(0, u'-');
    clickOption(optMail);
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("mail.zlmr"));
    QCOMPARE(f->numbers(), QStringList({"1", "2"}));
    clickOption(optSite);
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("link.zlmr"));
}

void tst_CurrentCatalogue::sitesAndMailsPromptClosed()
{
    frmZelmora& w = f->start();
    change();
    answerPrompt(Reply::Closed);
    clickOption(f->control<QRadioButton>("optMail"));
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("mail.zlmr"));
    QVERIFY(w.catalogue().BoolForSAve);
    QVERIFY(!f->folder.read("link.zlmr").contains("new.example.com"));

    change();
    answerPrompt(Reply::Closed);
    clickOption(f->control<QRadioButton>("optSite"));
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("link.zlmr"));
    QVERIFY(!f->folder.read("mail.zlmr").contains("new.example.com"));
}

void tst_CurrentCatalogue::emptyCatalogueKeepsTheTitle()
{
    f->folder.write("empty.zlmr", QByteArray());
    frmZelmora& w = f->start();
    clickCatalogue("empty.zlmr");
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("empty.zlmr"));
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    QCOMPARE(f->count(), countPrefix + "0");
    // A file with no lines leaves the title read last, and a save writes it as line 1.
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Сайты"));
    QCOMPARE(w.catalogue().title(), QStringLiteral("Сайты"));
    change();
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("empty.zlmr"),
             catalogueBytes({QStringLiteral("Сайты"), "http://new.example.com/", "new"}));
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
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("other.zlmr"));
    QVERIFY(!f->folder.read("link.zlmr").contains("new.example.com"));
}

void tst_CurrentCatalogue::mailCatalogueIsMatchedExactly()
{
    QVERIFY(QFile::remove(f->folder.filePath("mail.zlmr")));
    f->folder.write("Mail.zlmr", mails());
    frmZelmora& w = f->start();
    clickCatalogue("Mail.zlmr");
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("Mail.zlmr"));

    // "Mail.zlmr" is not the mail catalogue, so Mails opens "mail.zlmr", which is missing
    // on a case-sensitive file system.
    f->answers.expectMessage();
    clickOption(f->control<QRadioButton>("optMail"));
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("mail.zlmr"));
    QCOMPARE(f->answers.messages.size(), 1);
}

void tst_CurrentCatalogue::missingCatalogues_data()
{
    QTest::addColumn<QString>("missing");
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
    QCOMPARE(w.catalogue().FileNameLoad, missing);
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    QCOMPARE(f->numbers(), QStringList());
    QCOMPARE(f->count(), countPrefix + "0");
    // The title is the one read last.
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Сайты"));
    QVERIFY(w.isVisible());
}

void tst_CurrentCatalogue::notPlainFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // "start", "optMail" or "FileKatalog": how the catalogue is opened.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");

    QTest::newRow("link.zlmr a named pipe, at start") << "link.zlmr"
                                                      << "fifo"
                                                      << "start"
                                                      << "named pipe";
    QTest::newRow("mail.zlmr a named pipe, by Mails") << "mail.zlmr"
                                                      << "fifo"
                                                      << "optMail"
                                                      << "named pipe";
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
    QCOMPARE(w.catalogue().FileNameLoad, name);
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    QCOMPARE(f->count(), countPrefix + "0");
    QVERIFY(w.catalogue().BoolForSAve);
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
    QVERIFY(w.catalogue().BoolForSAve);
    QVERIFY(QFileInfo(f->folder.filePath("link.zlmr")).isSymLink());
    QVERIFY(elsewhere.read("sites.zlmr").contains("http://new.example.com/"));
}

void tst_CurrentCatalogue::load_data()
{
    QTest::addColumn<QString>("choice"); // empty: the dialog is cancelled
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<int>("entries");

    QTest::newRow("a catalogue of the program's directory, No")
        << "other.zlmr" << Reply::No << "other.zlmr" << 3;
    QTest::newRow("a catalogue of the program's directory, Yes")
        << "other.zlmr" << Reply::Yes << "other.zlmr" << 3;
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

    QCOMPARE(w.catalogue().FileNameLoad, opened);
    QCOMPARE(w.catalogue().links().entryCount(), entries);
    QCOMPARE(f->count(), countPrefix + QString::number(entries));
    QCOMPARE(f->numbers().size(), entries);
    QVERIFY(w.catalogue().BoolForSAve);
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

    // A name the program's directory does not hold: told, empty lists, the title stays.
    choose(elsewhere.filePath("foreign.zlmr"), true);
    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY(f->answers.messages[0].contains("foreign.zlmr"));
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("foreign.zlmr"));
    QCOMPARE(w.catalogue().links().entryCount(), 0);
    QCOMPARE(f->count(), countPrefix + "0");
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Other"));

    // Saving then creates it in the program's directory, under the previous title.
    change();
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("foreign.zlmr"),
             catalogueBytes({"Other", "http://new.example.com/", "new"}));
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
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("link.zlmr"));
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
    QVERIFY(w.catalogue().BoolForSAve);
    // Saving leaves the screen alone, test marks included.
    QCOMPARE(f->numbers(), QStringList({"1", "2+"}));
    QCOMPARE(shown.size(), 0);

    // A catalogue in Windows-1251 read and saved again is the very same bytes.
    const QByteArray cyrillic =
        catalogueBytes({QStringLiteral("Каталог «Ё»"), QStringLiteral("http://пример.рф/"),
                        QStringLiteral("Описание — №1")});
    f->folder.write("link.zlmr", cyrillic);
    answerPrompt(Reply::No);
    w.catalogue().BoolForSAve = false;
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
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QCOMPARE(f->folder.read("link.zlmr").contains("http://new.example.com/"), written);
}

void tst_CurrentCatalogue::failedSaveKeepsChanges_data()
{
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
    QVERIFY(!w.catalogue().BoolForSAve);
    QVERIFY(w.isVisible());
    QCOMPARE(w.catalogue().FileNameLoad, QStringLiteral("link.zlmr"));
    QCOMPARE(w.catalogue().links().entryCount(), 3);
    QCOMPARE(w.catalogue().links().linkAt(2), QStringLiteral("http://new.example.com/"));
    QVERIFY(QFileInfo(f->folder.filePath("link.zlmr")).isDir());

    // Once the way is clear the same changes are asked about again, and saved.
    QVERIFY(QDir(f->folder.path()).rmdir("link.zlmr"));
    answerPrompt(Reply::Yes);
    QVERIFY(w.close());
    QVERIFY(f->folder.read("link.zlmr").contains("http://new.example.com/"));
}

void tst_CurrentCatalogue::keysHeldFromBeforeDoNotAnswer()
{
    frmZelmora& w = f->start();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    change();
    QVERIFY(QFile::remove(f->folder.filePath("link.zlmr")));
    QVERIFY(QDir(f->folder.path()).mkdir("link.zlmr"));

    // What the desktop sends to a window that appeared while Enter was held down: the key's
    // autorepeats, then its release. Neither may answer it; only a press made now does.
    const auto heldEnter = [](QWidget* modal) {
        QWindow* window = modal->windowHandle();
        QTest::simulateEvent(window, true, Qt::Key_Return, {}, QStringLiteral("\r"), true);
        QTest::simulateEvent(window, false, Qt::Key_Return, {}, QStringLiteral("\r"), true);
        QTest::simulateEvent(window, true, Qt::Key_Return, {}, QStringLiteral("\r"), true);
        QTest::keyRelease(window, Qt::Key_Return);
        return modal->isVisible();
    };
    bool promptStayed = false;
    bool messageStayed = false;
    f->answers.expect([&](QWidget* prompt) {
        QCOMPARE(prompt->objectName(), QStringLiteral("frmSave"));
        promptStayed = heldEnter(prompt);
        // Enter on "Yes": the save fails, and its message opens while the key is still down.
        if (prompt->isVisible())
            QTest::keyPress(prompt->windowHandle(), Qt::Key_Return);
    });
    f->answers.expect([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        f->answers.messages << box->text();
        messageStayed = heldEnter(box);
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
    QVERIFY(!w.catalogue().BoolForSAve);
    QVERIFY(w.isVisible());
    QCOMPARE(w.catalogue().links().entryCount(), 3);
}

void tst_CurrentCatalogue::fullDiskLeavesTheOldFileWhole_data()
{
    // Small saves are the ones Qt's own buffer swallowed whole, so that only the last flush
    // failed, unreported.
    QTest::addColumn<int>("entries");
    QTest::newRow("one line: the title alone") << 0;
    QTest::newRow("12 entries") << 12;
    QTest::newRow("3,000 entries") << 3000;
}

void tst_CurrentCatalogue::fullDiskLeavesTheOldFileWhole()
{
    QFETCH(int, entries);

    // A small file system of the test's own, in a mount namespace of its own.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
        QSKIP("no mount namespace here: a full disk cannot be made");
    ProgramFolder scratch;
    const QString disk = scratch.filePath("disk");
    QVERIFY(QDir().mkdir(disk));
    if (mount("tmpfs", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("tmpfs cannot be mounted here");
    const auto unmount = qScopeGuard([&] { umount2(disk.toLocal8Bit().constData(), MNT_DETACH); });

    const QByteArray old = sites();
    {
        QFile file(disk + "/link.zlmr");
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
        QVERIFY(file.flush());
        file.close();
        QFile filler(disk + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

    Services services = f->folder.services();
    services.programDirectory = std::make_unique<FixedProgramDirectory>(disk);
    f->window = std::make_unique<frmZelmora>(std::move(services));
    frmZelmora& w = *f->window;
    w.show();
    QCOMPARE(w.catalogue().location(), disk + "/link.zlmr");
    QCOMPARE(QFile(disk + "/link.zlmr").size(), old.size());
    LinkListModel& links = w.catalogue().links();
    QCOMPARE(links.entryCount(), 2);
    while (links.entryCount() > entries)
        links.remove(0);
    for (int i = links.entryCount(); i < entries; ++i)
        links.append(QStringLiteral("http://big.example.com/%1").arg(i), QString(20, u'ж'));
    w.catalogue().BoolForSAve = false;

    f->answers.expectMessage();
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY(!w.catalogue().BoolForSAve);
    QFile file(disk + "/link.zlmr");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    QCOMPARE(QDir(disk).entryList(QDir::Files), QStringList({"filler", "link.zlmr"}));
    f->window.reset();
}

void tst_CurrentCatalogue::changedOnDiskAsksFirst_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("overwrite");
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
    QCOMPARE(w.catalogue().BoolForSAve, overwrite);
    // No holds the switch or the close, as a failed save does: the changes stay on screen.
    if (how == "FileKatalog")
        QCOMPARE(w.catalogue().FileNameLoad,
                 overwrite ? QString("other.zlmr") : QString("link.zlmr"));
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
    b.catalogue().BoolForSAve = false;
    b.findChild<QAction*>("mnuSave")->trigger();
    QVERIFY(b.catalogue().BoolForSAve);
    QVERIFY(f->folder.read("link.zlmr").contains("http://from-b.example.com/"));

    change();
    f->answers.expectQuestion(false);
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->answers.messages.size(), 1);
    QVERIFY(f->folder.read("link.zlmr").contains("http://from-b.example.com/"));
    QVERIFY(!a.catalogue().BoolForSAve);
    b.catalogue().BoolForSAve = true;
}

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
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    } else if (meanwhile == "deleted") {
        QVERIFY(QFile::remove(path));
    }
    f->control<QAction>("mnuSave")->trigger();
    QVERIFY(f->answers.messages.isEmpty());
    QVERIFY(f->folder.read("link.zlmr").contains("http://new.example.com/"));
}

void tst_CurrentCatalogue::largeCatalogueLoadsWhole()
{
    QByteArray bytes("Big\r\n");
    const int count = 40000;
    for (int i = 0; i < count; ++i)
        bytes += "http://h.example.com/" + QByteArray::number(i) + "\r\n\xEE\xEF\xE8\xF1\r\n";
    f->folder.write("link.zlmr", bytes);
    frmZelmora& w = f->start();

    QCOMPARE(w.catalogue().links().entryCount(), count);
    QCOMPARE(f->count(), countPrefix + "40000");
    const auto* numbers = f->control<QListView>("lstTest")->model();
    QCOMPARE(numbers->rowCount(), count);
    QCOMPARE(numbers->index(count - 1, 0).data().toString(), QStringLiteral("40000"));
    QCOMPARE(w.catalogue().links().descriptionAt(count - 1), QStringLiteral("опис"));

    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("link.zlmr"), bytes);
}

void tst_CurrentCatalogue::lineBreaksAreSavedAsBlanks()
{
    frmZelmora& w = f->start();
    w.catalogue().links().replace(0, "http://a.example.com/", "one\r\ntwo\nthree\rfour");
    f->control<QAction>("mnuSave")->trigger();
    QCOMPARE(f->folder.read("link.zlmr"),
             catalogueBytes({QStringLiteral("Сайты"), "http://a.example.com/", "one two three four",
                             "http://b.example.com/", "B"}));
}

ZELMORA_TEST_MAIN(tst_CurrentCatalogue)
#include "tst_currentcatalogue.moc"
