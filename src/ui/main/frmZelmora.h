#pragma once

#include "ui/main/edit/DroppedLink.h"
#include "ui/platform/Services.h"

#include <QMainWindow>

class AdLink;
class CatalogueFolder;
class LinkEditor;
class LinkFinder;
class LinkTestRun;
class NumberColumn;
class OpenCatalogue;
class PictureButton;
class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QListView;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QModelIndex;
class QPlainTextEdit;
class QRadioButton;
class QTimer;

// The main window: the views of the open catalogue (the link list, the number column, the
// description box, the count caption and the caption), the menus and toolbar, and the flows
// that open, switch, save and close catalogues, asking the user where they must.
class frmZelmora final : public QMainWindow
{
    Q_OBJECT

public:
    // Runs the start-up: opens link.zlmr from the program's directory and lists the
    // catalogues found there.
    explicit frmZelmora(Services services = Services::qt(), QWidget* parent = nullptr);
    ~frmZelmora() override;

    OpenCatalogue& catalogue() { return *m_catalogue; }

    // The bare file name of the open catalogue, in the program's directory.
    const QString& FileNameLoad() const;
    // True while the open catalogue holds no unsaved changes (the edits' undo stack is where
    // that is kept, and tells when it changes).
    bool BoolForSAve() const;

    // Opens the catalogue FileNameLoad names: the number column, the description box and
    // the count caption follow, and a file that could not be read is reported (false then).
    bool LoadFile();

    // The number column shows "1" to N again, without marks; the count caption shows N.
    void Renumber();
    void RefreshCount();

    // The entry selected in the link list, -1 when none is selected.
    int selectedIndex() const;

    NumberColumn& numberColumn() { return *m_numbers; }
    Services& services() { return m_services; }
    LinkTestRun& testRun() { return *m_testRun; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void FileKatalog_Click();
    void optMail_Click();
    void optSite_Click();
    void mnuLoad_Click();
    void mnuSave_Click();
    void mnuHelp_Click();
    void lstLink_Click();
    void lstLink_DblClick();
    void Text1_Click();
    void Text2_Click();
    void coupleNumberColumn();
    // Ctrl+V in the link list: Add with the link on the clipboard, if it holds one.
    void lstLink_Paste();

private:
    // The window is built area by area: the toolbar strip with its buttons and advertisement
    // links, the captions over the lists, the lists and the description box, and what stands
    // below them (the count caption, the hint, the catalogue options).
    void buildWindow();
    void buildToolbar(QWidget* client);
    void buildCaptions(QWidget* client);
    void buildLists(QWidget* client);
    void buildFooter(QWidget* client);
    void setTabOrders();
    void connectControls();
    void buildMenus();
    void bindCatalogue();
    // Every change of the window caption goes through here, so that it shows exactly as given.
    void setCaption(const QString& caption);
    void fillCatalogueList(const QStringList& names);
    // Another program may have changed the open catalogue's file: read it again when nothing
    // here is unsaved, keeping the selected entry selected.
    void followOpenFile();
    // Before a switch or closing: asks about unsaved changes. False when the user said Yes
    // and the save failed, so the caller must not go ahead and throw the changes away.
    bool SavePrompt();
    // A link dropped or pasted in: Add with it, or the message that refuses it.
    void takeLink(const DroppedLink::Reading& reading, bool pasted);
    // Selects a row of the link list as a left click does, and brings it into view.
    void selectAsClicked(const QModelIndex& row);
    // Saves the open catalogue, telling the user when that failed; false then.
    bool SaveChanges();
    // At start: a file that a save cut short left half written is put back as it was before
    // that save, and the user is told in one message.
    void putBackInterruptedSaves();
    void switchTo(const QString& fileName);
    void openBuiltIn(const QString& fileName);

    Services m_services;
    OpenCatalogue* m_catalogue = nullptr;

    QFrame* Picture1 = nullptr;
    PictureButton* Picture2 = nullptr;
    PictureButton* Picture3 = nullptr;
    PictureButton* Picture4 = nullptr;
    PictureButton* Picture5 = nullptr;
    PictureButton* Picture6 = nullptr;
    PictureButton* Picture7 = nullptr;
    PictureButton* Picture8 = nullptr;
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
    QFrame* Line3 = nullptr;
    QFrame* Line4 = nullptr;
    AdLink* Text1 = nullptr;
    AdLink* Text2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    QListWidget* FileKatalog = nullptr;
    QListView* lstTest = nullptr;
    QListView* lstLink = nullptr;
    QPlainTextEdit* txtDesc = nullptr;
    QLabel* LblNumSite = nullptr;
    QLabel* lblOpenFile = nullptr;
    QGroupBox* Frame1 = nullptr;
    QRadioButton* optMail = nullptr;
    QRadioButton* optSite = nullptr;

    QMenu* mnuFile = nullptr;
    QMenu* mnuLinks = nullptr;
    QAction* mnuLoad = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuADD = nullptr;
    QAction* mnuEDIT = nullptr;
    QAction* mnuDelete = nullptr;
    QAction* mnuTest = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuQuit = nullptr;
    QAction* mnuFind = nullptr;
    QAction* mnuFindNext = nullptr;
    QAction* mnuFindPrevious = nullptr;
    QAction* mnuNextDead = nullptr;
    QAction* mnuMoved = nullptr;
    QAction* mnuArchive = nullptr;
    QAction* mnuOpenArchived = nullptr;
    QAction* mnuUndo = nullptr;
    QAction* mnuRedo = nullptr;

    NumberColumn* m_numbers = nullptr;
    LinkEditor* m_editor = nullptr;
    LinkFinder* m_finder = nullptr;
    LinkTestRun* m_testRun = nullptr;
    CatalogueFolder* m_folder = nullptr;
    // Asks followOpenFile again once a modal window or a test run is over.
    QTimer* m_followLater = nullptr;
    // The link list's selection is being put back: it is no choice of the user's.
    bool m_restoringSelection = false;

    // A mouse button is held on the catalogue list, and the selection moved meanwhile.
    bool m_katalogPressed = false;
    bool m_katalogMovedWhilePressed = false;
};
