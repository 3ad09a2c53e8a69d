#include "ui/main/edit/LinkEditor.h"

#include "Settings.h"
#include "catalogue/CatalogueFormat.h"
#include "catalogue/LinkAddress.h"
#include "catalogue/OpenCatalogue.h"
#include "check/LinkChecker.h"
#include "interchange/TitleFetch.h"
#include "ui/dialogs/frmAdd.h"
#include "ui/dialogs/frmEdit.h"
#include "ui/dialogs/frmMoved.h"
#include "ui/main/EntryRows.h"
#include "ui/main/test/Links.h"
#include "ui/platform/Services.h"

#include <QItemSelectionModel>

namespace {

const QString emptyDescription = QStringLiteral("...");
const QString newLink = QStringLiteral("http://");
const QString wrongData = QStringLiteral("Wrong Data");
// The longest link and description the Edit Link window's fields are given: a line edit takes
// a fifth of a second over the one, and a text box over an unbroken line as long as the other
// (longer, both grow much slower).
constexpr qsizetype editableLink = 256 * 1024;
constexpr qsizetype editableDescription = 32 * 1024;

QString describe(char32_t c)
{
    return QStringLiteral("\"%1\" (U+%2)")
        .arg(QString::fromUcs4(&c, 1),
             QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
}

} // namespace

LinkEditor::LinkEditor(OpenCatalogue& catalogue, Services& services, QItemSelectionModel& selection,
                       QWidget& window)
    : QObject(&window), m_catalogue(catalogue), m_services(services), m_selection(selection),
      m_window(window)
{
    m_rules.beforeMove = [this] { emit entriesAboutToMove(); };
    m_rules.afterMove = [this] {
        emit countToRefresh();
        emit numbersToRenew();
    };
    m_rules.removing = [this](int row) {
        // Selection and current row go before the row does: removing the current row makes
        // the list move it on and lay out every row at once, before the removal lays them out
        // again. Afterwards no entry is selected.
        if (selectedIndex() == row || EntryRows::entryOf(m_selection.currentIndex()) == row) {
            m_selection.clear();
            emit descriptionToShow(QStringLiteral(" "));
        }
    };
    m_rules.changed = [this](int row) {
        if (selectedIndex() == row)
            emit descriptionToShow(m_catalogue.links().shownDescription(row));
    };
    // Reading the file leaves nothing to undo on entries that are the file's; saving makes
    // what is shown the state an undo may come back to.
    // (An empty stack's clear() leaves a reset clean state as it is.)
    connect(&m_catalogue, &OpenCatalogue::entriesRead, this, [this] {
        m_history.clear();
        m_history.setClean();
    });
    connect(&m_catalogue, &OpenCatalogue::written, this, [this] { m_history.setClean(); });
    connect(&m_history, &QUndoStack::cleanChanged, this, &LinkEditor::savedChanged);
    // A change of the entries that is no step of the stack cannot be undone back to what was
    // saved: it leaves the catalogue unsaved until the next save or read.
    connect(&m_catalogue.links(), &LinkListModel::entriesChanged, this, [this] {
        if (!m_stepping)
            m_history.resetClean();
    });
}

template <typename Step> void LinkEditor::onHistory(Step step)
{
    m_stepping = true;
    step();
    m_stepping = false;
}

void LinkEditor::mnuUndo_Click()
{
    onHistory([this] { m_history.undo(); });
}

void LinkEditor::mnuRedo_Click()
{
    onHistory([this] { m_history.redo(); });
}

void LinkEditor::mnuMoved_Click()
{
    LinkListModel& links = m_catalogue.links();
    QList<UpdateLinksCommand::Change> moves;
    QList<std::pair<QString, QString>> shown;
    for (int row = 0; row < links.entryCount(); ++row) {
        const CheckOutcome* outcome = links.outcome(row);
        if (!outcome || !outcome->moved)
            continue;
        const QString from = links.linkAt(row);
        const QString to = LinkAddress::movedLink(from, outcome->finalAddress);
        if (to == from)
            continue;
        moves.append({row, from, to});
        shown.append({from, to});
    }
    if (moves.isEmpty()) {
        m_services.messageBox->show(&m_window, MessageBox::defaultTitle(),
                                    QStringLiteral("The last test found no link of this "
                                                   "catalogue moved for good."));
        return;
    }
    frmMoved dialog(&m_window);
    dialog.setMoves(shown);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<UpdateLinksCommand::Change> ticked;
    const QList<int> chosen = dialog.ticked();
    for (const int i : chosen) {
        // The run goes on while the window is open: only an entry that still holds the link
        // it had is changed.
        if (links.linkAt(moves[i].row) == moves[i].from)
            ticked.append(moves[i]);
    }
    if (!ticked.isEmpty())
        onHistory(
            [&] { m_history.push(new UpdateLinksCommand(links, m_rules, std::move(ticked))); });
}

LinkEditor::~LinkEditor()
{
    // The stack tells of its last change as it goes, when the catalogue may be gone already.
    disconnect(&m_history, nullptr, this, nullptr);
}

frmAdd& LinkEditor::addDialog()
{
    if (!m_add) {
        m_add = std::make_unique<frmAdd>();
        connect(m_add.get(), &frmAdd::confirmClicked, this, &LinkEditor::frmAdd_cmdAddLink_Click);
    }
    return *m_add;
}

frmEdit& LinkEditor::editDialog()
{
    if (!m_edit) {
        m_edit = std::make_unique<frmEdit>();
        connect(m_edit.get(), &frmEdit::confirmClicked, this,
                &LinkEditor::frmEdit_cmdAddLink_Click);
    }
    return *m_edit;
}

int LinkEditor::selectedIndex() const
{
    return EntryRows::selectedEntry(m_selection);
}

bool LinkEditor::refuseUnstorable(QWidget* dialog, const QString& link, const QString& description)
{
    // Such a character would be lost at the next save, so it is better refused while the
    // user still has the text in front of him.
    QString text;
    if (const auto c = CatalogueFormat::firstUnstorable(link))
        text = QStringLiteral("The link holds the character %1, which a catalogue cannot "
                              "store. Please remove or replace it.")
                   .arg(describe(*c));
    else if (const auto d = CatalogueFormat::firstUnstorable(description))
        text = QStringLiteral("The description holds the character %1, which a catalogue "
                              "cannot store. Please remove or replace it.")
                   .arg(describe(*d));
    if (text.isEmpty())
        return false;
    m_services.messageBox->show(dialog, wrongData, text);
    return true;
}

void LinkEditor::mnuADD_Click()
{
    add(newLink, QString(), false);
}

void LinkEditor::addLink(const QString& link, const QString& description)
{
    QString address = link;
    // The mail catalogue holds bare addresses: a double-click puts "mailto:" before them.
    if (m_catalogue.fileName() == Settings::mailCatalogue() &&
        address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        address.remove(0, 7);
    add(address, description, description.isEmpty());
}

void LinkEditor::addDropped(const DroppedLink::Reading& reading, bool pasted)
{
    if (reading.link) {
        addLink(reading.link->address, reading.link->title);
        return;
    }
    if (reading.refusedLength <= 0)
        return;
    const QString what =
        pasted ? QStringLiteral("The link on the clipboard") : QStringLiteral("The dropped link");
    m_services.messageBox->show(&m_window, wrongData,
                                QStringLiteral("%1 is %2 characters long, and a link may have at "
                                               "most %3. Nothing was added.")
                                    .arg(what)
                                    .arg(reading.refusedLength)
                                    .arg(DroppedLink::longestLink));
}

void LinkEditor::add(const QString& link, const QString& description, bool fetchTitle)
{
    frmAdd& dialog = addDialog();
    if (dialog.isVisible())
        return;
    // The run marks rows by position; the renumbering below would leave it marking the wrong
    // ones.
    emit entriesAboutToMove();
    dialog.setFields(link, description);
    // Ends when the window closes, however it closes.
    const std::unique_ptr<TitleFetch> title =
        fetchTitle ? this->fetchTitle(dialog, link) : std::unique_ptr<TitleFetch>();
    dialog.exec();
    dialog.setDescriptionHint(QString());
    // Whatever happened in the dialog: the next opening starts afresh, and the number column
    // loses its marks.
    dialog.setFields(newLink, QString());
    emit countToRefresh();
    emit numbersToRenew();
}

std::unique_ptr<TitleFetch> LinkEditor::fetchTitle(frmAdd& dialog, const QString& link)
{
    // A mail address, or a link that is no web page, has no title to fetch.
    if (!LinkChecker::targetOf(link).page || !Links::IsOnline(*m_services.connectionState))
        return nullptr;
    auto fetch = std::make_unique<TitleFetch>(*m_services.pageFetch);
    TitleFetch* f = fetch.get();
    connect(f, &TitleFetch::fetched, &dialog, [&dialog](int, const TitleFetch::Result& result) {
        dialog.setDescriptionHint(QString());
        if (result.title.isEmpty())
            return;
        // What ADD would refuse is given in the form the catalogue can store.
        dialog.offerDescription(CatalogueFormat::firstUnstorable(result.title)
                                    ? CatalogueFormat::nearestForm(result.title)
                                    : result.title);
    });
    // What the user types is his: the title would only get in the way.
    connect(&dialog, &LinkDialog::fieldsEdited, f, [f, &dialog] {
        f->stop();
        dialog.setDescriptionHint(QString());
    });
    dialog.setDescriptionHint(QStringLiteral("Reading the page's title…"));
    f->start({link});
    return fetch;
}

void LinkEditor::frmAdd_cmdAddLink_Click()
{
    frmAdd& dialog = addDialog();
    // What is stored is what the next save writes: one line per field.
    const QString link = CatalogueFormat::toOneLine(dialog.link());
    if (m_catalogue.links().containsLink(link)) {
        m_services.messageBox->show(&dialog, QString(), QStringLiteral("Сайт уже существует"));
        return;
    }
    if (link.isEmpty()) {
        dialog.closeAndEmpty();
        m_services.messageBox->show(&m_window, wrongData, QStringLiteral("Fill Link"));
        return;
    }
    QString description = CatalogueFormat::toOneLine(dialog.description());
    if (refuseUnstorable(&dialog, link, description))
        return;
    if (description.isEmpty())
        description = emptyDescription;
    onHistory([&] {
        m_history.push(new AddEntryCommand(m_catalogue.links(), m_rules, link, description));
    });
    dialog.closeAndEmpty();
}

void LinkEditor::mnuEDIT_Click()
{
    const int s = selectedIndex();
    // Nothing to edit: no window, no change.
    if (s < 0)
        return;
    frmEdit& dialog = editDialog();
    if (dialog.isVisible())
        return;
    const LinkListModel& links = m_catalogue.links();
    // The fields would take minutes over a value this long, and a cut one would lose the rest
    // at the next EDIT: such an entry is kept as it is.
    const qsizetype link = links.linkBytes(s).size();
    const qsizetype description = links.descriptionBytes(s).size();
    if (link > editableLink || description > editableDescription) {
        m_services.messageBox->show(
            &m_window, QString(),
            QStringLiteral("This entry is too long to edit here: its link has %1 characters and "
                           "its description %2, and the Edit Link window takes at most %3 and "
                           "%4. The entry stays as it is.")
                .arg(link)
                .arg(description)
                .arg(editableLink)
                .arg(editableDescription));
        return;
    }
    dialog.setFields(links.linkAt(s), links.descriptionAt(s));
    dialog.exec();
    emit countToRefresh();
}

void LinkEditor::frmEdit_cmdAddLink_Click()
{
    frmEdit& dialog = editDialog();
    const QString link = CatalogueFormat::toOneLine(dialog.link());
    if (link.isEmpty())
        return;
    QString description = CatalogueFormat::toOneLine(dialog.description());
    if (refuseUnstorable(&dialog, link, description))
        return;
    const int s = selectedIndex();
    if (s >= 0) {
        if (description.isEmpty())
            description = emptyDescription;
        onHistory([&] {
            m_history.push(
                new EditEntryCommand(m_catalogue.links(), m_rules, s, link, description));
        });
    }
    dialog.closeAndEmpty();
}

void LinkEditor::mnuDelete_Click()
{
    const int s = selectedIndex();
    // Nothing selected: nothing at all changes, the test marks included.
    if (s < 0 || s >= m_catalogue.links().entryCount())
        return;
    onHistory([&] { m_history.push(new DeleteEntryCommand(m_catalogue.links(), m_rules, s)); });
}
