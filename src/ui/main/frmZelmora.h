#pragma once

#include "platform/Services.h"

#include <QMainWindow>
#include <QStringList>

#include <optional>

class AdLink;
class LinkEditor;
class LinkTestRun;
class NumberColumn;
class PictureButton;
class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QListView;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QStringListModel;

// The main window. It owns the open catalogue: the link list, the hidden description list,
// the number column, the title holder, the file name and the saved flag.
class frmZelmora final : public QMainWindow
{
    Q_OBJECT

public:
    // Runs the start-up: opens link.zlmr from the program's directory and lists the
    // catalogues found there.
    explicit frmZelmora(Services services = Services::qt(), QWidget* parent = nullptr);
    ~frmZelmora() override;

    // Bare file name of the open catalogue, in the program's directory.
    QString FileNameLoad;
    // True while the lists hold no unsaved changes.
    bool BoolForSAve = false;

    // Replaces the lists with the catalogue FileNameLoad names; the error text when the file
    // could not be read (the lists are then empty and the title stays).
    [[nodiscard]] std::optional<QString> LoadFile();
    // Writes the lists to the catalogue FileNameLoad names; the error text when that failed
    // (the old file is then untouched and BoolForSAve stays as it was).
    [[nodiscard]] std::optional<QString> SaveChanges();

    // The number column gets "1" to N, and the count caption shows N.
    void Renumber();
    void RefreshCount();

    // The entries, for the commands. Rows past the end read as "".
    int entryCount() const;
    QString linkAt(int row) const;
    QString descriptionAt(int row) const;
    bool containsLink(const QString& link) const;
    void appendEntry(const QString& link, const QString& description);
    void replaceEntry(int row, const QString& link, const QString& description);
    void removeEntry(int row);
    // The selected row of the link list, -1 when none is selected.
    int selectedIndex() const;
    void setDescriptionBox(const QString& text);
    QString title() const;

    NumberColumn& numberColumn() { return *m_numbers; }
    Services& services() { return m_services; }
    LinkTestRun& testRun() { return *m_testRun; }
    QString programDirectory() const;
    QString location() const;

    // Shows a failed load or save to the user.
    void reportLoadError(const QString& error);
    void reportSaveError(const QString& error);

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

private:
    // The test run drives its own menu item and toolbar button.
    friend class LinkTestRun;

    void buildWindow();
    void buildMenus();
    // Every change of the window caption goes through here, so that it shows exactly as given.
    void setCaption(const QString& caption);
    void fillCatalogueList();
    // Before a switch or closing: asks about unsaved changes. False when the user said Yes
    // and the save failed, so the caller must not go ahead and throw the changes away.
    bool SavePrompt();
    void switchTo(const QString& fileName);
    void openBuiltIn(const QString& fileName);
    void loadAndReport();

    Services m_services;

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

    QStringListModel* m_links = nullptr;
    QStringList lstDesc;
    NumberColumn* m_numbers = nullptr;
    LinkEditor* m_editor = nullptr;
    LinkTestRun* m_testRun = nullptr;

    // A mouse button is held on the catalogue list, and the selection moved meanwhile.
    bool m_katalogPressed = false;
    bool m_katalogMovedWhilePressed = false;
};
