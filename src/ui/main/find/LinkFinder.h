#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class LinkListModel;
class QAction;
class QAbstractItemView;
class QModelIndex;
class QWidget;
class frmFind;
struct CheckOutcome;
struct Services;

// Find (the "Find" window, then F3 and Shift+F3 for the next and previous match of the last
// text) and the next dead link (F4), on the link list's rows in the order the list shows
// them: each starts after the selected row and wraps past the end, and selects the row it
// finds as a left click selects it. Nothing here changes an entry.
class LinkFinder final : public QObject
{
    Q_OBJECT

public:
    // select: selects a row of the list as a left click does, and brings it into view.
    using Select = std::function<void(const QModelIndex& row)>;

    LinkFinder(const LinkListModel& links, QAbstractItemView& list, Services& services,
               QWidget& window, Select select);
    ~LinkFinder() override;

    // What the last run found dead ("-"), or could not fetch: a link to clean up. A link that
    // was not fetched for what it is (ftp, a mail address, no address) or was left out is not
    // dead, and neither is one whose fetch a stopped run cut short, a failing proxy stopped
    // or a busy site asked to wait for.
    static bool isDead(const CheckOutcome& outcome);

    // The Find window, made at its first opening and kept; it is then shown beside the main
    // window, which owns it, until the user puts it away.
    frmFind& dialog();
    // Commands whose keys work in the Find window too.
    void setDialogActions(const QList<QAction*>& actions) { m_dialogActions = actions; }

public slots:
    void mnuFind_Click();
    // The last text once more, forward or backward; with none yet, the Find window opens.
    void mnuFindNext_Click();
    void mnuFindPrevious_Click();
    void mnuNextDead_Click();

private:
    enum class Direction { Forward, Backward };
    // Selects the next row whose entry holds text, or says it was not found (over parent).
    void findText(const QString& text, Direction direction, QWidget* parent);
    // The list's next row in direction from the selected one, wrapping, whose entry is one
    // that wanted accepts; -1 when none is.
    int nextRow(Direction direction, const std::function<bool(int entry)>& wanted) const;

    const LinkListModel& m_links;
    QAbstractItemView& m_list;
    Services& m_services;
    QWidget& m_window;
    Select m_select;
    frmFind* m_dialog = nullptr;
    QList<QAction*> m_dialogActions;
    QString m_text;
};
