#pragma once

#include "catalogue/OpenCatalogue.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramFolder.h"
#include "ui/main/frmZelmora.h"

// The controls the tests find by name.
#include <QAction>
#include <QByteArray>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPoint>
#include <QRadioButton>
#include <QStringList>

#include <memory>

// What a user sees of the open catalogue, taken at once so that a test compares it whole:
// "nothing changed" is one comparison, and a change is the old state with its difference.
struct WindowState
{
    QStringList links;
    QStringList descriptions;
    QStringList numbers;
    QString count;
    // The description box as typed into it: a no-break space reads as itself.
    QString description;
    bool saved = true;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};
// For QCOMPARE's message: which of the parts differ, and how.
char* toString(const WindowState& state);

// A main window started in a scratch program directory, the modal windows it opens answered
// as the test expects (any other fails the test), and its controls found by name.
struct MainWindowFixture
{
    MainWindowFixture();
    // The program folder's link.zlmr holds these lines.
    explicit MainWindowFixture(const QStringList& linkLines);
    ~MainWindowFixture();

    ProgramFolder folder;
    ModalAnswerer answers;
    std::unique_ptr<frmZelmora> window;

    // Runs the start-up on the program folder and shows the window.
    frmZelmora& start();
    frmZelmora& start(Services services);

    template <typename T = QWidget> T* control(const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qWarning("the main window has no %s", name);
        return found;
    }
    QAction* action(const char* name) const;

    // Writes a catalogue into the program folder and opens it as the program does.
    bool open(const QString& fileName, const QStringList& lines);

    // The link list, and clicks on its rows.
    QListView* linkList() const;
    QListView* numberList() const;
    QPlainTextEdit* descriptionBox() const;
    QPoint rowCentre(int row) const;
    void click(int row, Qt::KeyboardModifiers keys = {}) const;
    // Brings the row into view first.
    void select(int row) const;
    // What the desktop delivers for a double click: press, release, double click, release.
    void doubleClickAt(QPoint pos) const;
    static int topRow(QListView* list);
    // A key on the link list as the user presses it there, in the active main window (on a
    // desktop a modal window that closed hands the activation back; not so offscreen).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const;
    // The entries changed past the window's commands (the first rewritten as it was): they
    // read the same, and the catalogue holds unsaved changes.
    void touchEntries() const;
    // Appends a test mark to a row, as a run would.
    void mark(int row, QChar mark) const;

    QStringList links() const;
    QStringList descriptions() const;
    QStringList numbers() const;
    QString count() const;
    QString description() const;
    QStringList catalogueList() const;
    WindowState state() const;
};

// "1" to "n", a number column without marks.
QStringList plainNumbers(int n);
// "1" to "n", each row with the one mark.
QStringList markedNumbers(int n, QChar mark);

// Types text into field key by key; QTest's own keyClicks knows only Latin-1 keys.
void type(QWidget* field, const QString& text);
// What the clipboard holds as text.
QString clipboardText();
