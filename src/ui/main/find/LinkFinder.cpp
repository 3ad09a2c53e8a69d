#include "ui/main/find/LinkFinder.h"

#include "catalogue/CheckOutcome.h"
#include "catalogue/LinkListModel.h"
#include "catalogue/TextMatcher.h"
#include "ui/dialogs/frmFind.h"
#include "ui/main/EntryRows.h"
#include "ui/platform/Services.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

LinkFinder::LinkFinder(const LinkListModel& links, QAbstractItemView& list, Services& services,
                       QWidget& window, Select select)
    : QObject(&window), m_links(links), m_list(list), m_services(services), m_window(window),
      m_select(std::move(select))
{
}

LinkFinder::~LinkFinder() = default;

bool LinkFinder::isDead(const CheckOutcome& outcome)
{
    return outcome.dead();
}

frmFind& LinkFinder::dialog()
{
    if (!m_dialog) {
        m_dialog = new frmFind(&m_window);
        // The actions are copied into the dialog here, once, so setDialogActions has to be called
        // before the first call of dialog().
        m_dialog->addActions(m_dialogActions);
        connect(m_dialog, &frmFind::findNextClicked, this, [this](const QString& text) {
            // Stored before the search, so a text that is not found is still the one repeated
            // later.
            m_text = text;
            findText(text, Direction::Forward, m_dialog);
        });
    }
    return *m_dialog;
}

void LinkFinder::mnuFind_Click()
{
    frmFind& find = dialog();
    // A window already on screen keeps what the user has typed in it; only a hidden one is
    // refilled with the last text.
    if (!find.isVisible())
        find.setText(m_text);
    find.show();
    find.raise();
    find.activateWindow();
}

void LinkFinder::mnuFindNext_Click()
{
    if (m_text.isEmpty()) {
        mnuFind_Click();
        return;
    }
    findText(m_text, Direction::Forward, &m_window);
}

void LinkFinder::mnuFindPrevious_Click()
{
    if (m_text.isEmpty()) {
        mnuFind_Click();
        return;
    }
    findText(m_text, Direction::Backward, &m_window);
}

void LinkFinder::mnuNextDead_Click()
{
    const int row = nextRow(Direction::Forward, [this](int entry) {
        // Null when the entry has no outcome; such an entry is passed over.
        const CheckOutcome* outcome = m_links.outcome(entry);
        return outcome && isDead(*outcome);
    });
    if (row < 0) {
        m_services.messageBox->show(&m_window, QString(),
                                    QStringLiteral("No link was found dead."));
        return;
    }
    m_select(m_list.model()->index(row, 0));
}

void LinkFinder::findText(const QString& text, Direction direction, QWidget* parent)
{
    const TextMatcher matcher(text);
    const int row = nextRow(direction, [this, &matcher](int entry) {
        return matcher.matches(m_links.linkBytes(entry)) ||
               matcher.matches(m_links.descriptionBytes(entry));
    });
    if (row < 0) {
        m_services.messageBox->show(parent, QString(),
                                    QStringLiteral("\"%1\" was not found.").arg(text));
        return;
    }
    m_select(m_list.model()->index(row, 0));
}

int LinkFinder::nextRow(Direction direction, const std::function<bool(int entry)>& wanted) const
{
    const QAbstractItemModel* model = m_list.model();
    // A missing model counts as no rows, and leaving at zero also keeps the remainder below from
    // dividing by zero.
    const int count = model ? model->rowCount() : 0;
    if (count == 0)
        return -1;
    // The row of the selection in the list; with none, the search starts at one end.
    const QModelIndexList selected = m_list.selectionModel()->selectedIndexes();
    const int step = direction == Direction::Forward ? 1 : -1;
    // One step before the first row or after the last, so that k = 1 lands on row 0 going forward
    // and on count - 1 going backward.
    int origin = direction == Direction::Forward ? -1 : count;
    if (!selected.isEmpty())
        origin = selected.first().row();
    // The list shows the model's own rows in most cases: then a row is its entry, and a
    // million of them are looked through without making an index for each.
    const bool direct = model == &m_links;
    for (int k = 1; k <= count; ++k) {
        // Adding count again turns a negative remainder into a row: with 5 rows, backward from row
        // 0, -1 % 5 is -1 and gives row 4. At k = count the selected row itself is tried last, so
        // a sole match is found again.
        const int row = ((origin + step * k) % count + count) % count;
        const int entry = direct ? row : EntryRows::entryOf(model->index(row, 0));
        if (entry >= 0 && wanted(entry))
            return row;
    }
    return -1;
}
