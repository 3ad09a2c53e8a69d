#pragma once

#include "ui/main/edit/DroppedLink.h"
#include "ui/main/edit/EntryCommands.h"

#include <QObject>
#include <QUndoStack>

#include <memory>

class OpenCatalogue;
class QItemSelectionModel;
class QWidget;
class TitleFetch;
class frmAdd;
class frmEdit;
struct Services;

// The Add, Edit and Delete commands of the Links menu and their toolbar buttons, on the open
// catalogue and the link list's selection, and their undoing. Each dialog is one window, made
// at its first opening and reused from then on. Every change of an entry is a command on one
// undo stack, and whether the catalogue holds unsaved changes is the stack's clean state, the
// one place that knows it: undoing back to what was last saved or read leaves it as saved. A link
// that comes without a title opens Add at once, and the page's title is fetched meanwhile for its
// description.
class LinkEditor final : public QObject
{
    Q_OBJECT

public:
    // window: the parent of the messages that are not about a dialog's own fields.
    LinkEditor(OpenCatalogue& catalogue, Services& services, QItemSelectionModel& selection,
               QWidget& window);
    ~LinkEditor() override;

    // The steps that can be undone and redone, to be looked at.
    const QUndoStack& history() const { return m_history; }
    // The entries hold no change since the file was last read or written.
    bool saved() const { return m_history.isClean(); }

public slots:
    void mnuADD_Click();
    void mnuEDIT_Click();
    void mnuDelete_Click();
    void mnuUndo_Click();
    void mnuRedo_Click();
    // "Update moved links...": the links the last test found moved for good, to be put in
    // place as one step.
    void mnuMoved_Click();
    // Add, with the link and description filled in; with no description, the page's title
    // fills it when it comes before the user has typed.
    void addLink(const QString& link, const QString& description);
    // A link dropped on the list or pasted into it (pasted: from the clipboard): Add with it,
    // or a message when it was refused for its length.
    void addDropped(const DroppedLink::Reading& reading, bool pasted);

signals:
    // saved() is now this.
    void savedChanged(bool saved);
    // Add and Delete are about to move entries (a link test marks rows by position).
    void entriesAboutToMove();
    // The window's two rules, asked for when the commands need them: the count caption
    // shows the entry count again; the number column is numbered afresh, without marks.
    void countToRefresh();
    void numbersToRenew();
    // The description box shows this text.
    void descriptionToShow(const QString& text);

private slots:
    void frmAdd_cmdAddLink_Click();
    void frmEdit_cmdAddLink_Click();

private:
    void add(const QString& link, const QString& description, bool fetchTitle);
    // The fetch of the page's title for the open Add window, or none where there is nothing
    // to fetch: no web page, or no connection.
    std::unique_ptr<TitleFetch> fetchTitle(frmAdd& dialog, const QString& link);
    frmAdd& addDialog();
    frmEdit& editDialog();
    // The selected entry, -1 when none is selected.
    int selectedIndex() const;
    // Shows a message when the link or the description holds a character the catalogue's
    // code page cannot store; true when it did.
    bool refuseUnstorable(QWidget* dialog, const QString& link, const QString& description);
    // A command done, undone or redone on the stack; the entries' changes meanwhile are its.
    template <typename Step> void onHistory(Step step);

    OpenCatalogue& m_catalogue;
    Services& m_services;
    QItemSelectionModel& m_selection;
    QWidget& m_window;
    std::unique_ptr<frmAdd> m_add;
    std::unique_ptr<frmEdit> m_edit;
    EntryRules m_rules;
    QUndoStack m_history;
    // A step of the stack is changing the entries.
    bool m_stepping = false;
};
