#include "ui/main/edit/LinkEditor.h"

#include "catalogue/CatalogueFormat.h"
#include "ui/dialogs/frmAdd.h"
#include "ui/dialogs/frmEdit.h"
#include "ui/main/frmZelmora.h"
#include "ui/main/test/LinkTestRun.h"

namespace {

const QString emptyDescription = QStringLiteral("...");
const QString newLink = QStringLiteral("http://");
const QString wrongData = QStringLiteral("Wrong Data");

QString describe(char32_t c)
{
    return QStringLiteral("\"%1\" (U+%2)")
        .arg(QString::fromUcs4(&c, 1),
             QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
}

} // namespace

LinkEditor::LinkEditor(frmZelmora& window) : QObject(&window), m_window(window) {}

LinkEditor::~LinkEditor() = default;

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
    m_window.services().messageBox->show(dialog, wrongData, text);
    return true;
}

void LinkEditor::mnuADD_Click()
{
    frmAdd& dialog = addDialog();
    if (dialog.isVisible())
        return;
    // The run marks rows by position; the renumbering below would leave it marking the wrong
    // ones.
    m_window.testRun().stop();
    dialog.exec();
    // Whatever happened in the dialog: the next opening starts afresh, and the number column
    // loses its marks.
    dialog.setFields(newLink, QString());
    m_window.RefreshCount();
    m_window.Renumber();
}

void LinkEditor::frmAdd_cmdAddLink_Click()
{
    frmAdd& dialog = addDialog();
    // What is stored is what the next save writes: one line per field.
    const QString link = CatalogueFormat::toOneLine(dialog.link());
    if (m_window.containsLink(link)) {
        m_window.services().messageBox->show(&dialog, QString(),
                                             QStringLiteral("Сайт уже существует"));
        return;
    }
    if (link.isEmpty()) {
        dialog.closeAndEmpty();
        m_window.services().messageBox->show(&m_window, wrongData, QStringLiteral("Fill Link"));
        return;
    }
    QString description = CatalogueFormat::toOneLine(dialog.description());
    if (refuseUnstorable(&dialog, link, description))
        return;
    if (description.isEmpty())
        description = emptyDescription;
    m_window.appendEntry(link, description);
    dialog.closeAndEmpty();
    m_window.BoolForSAve = false;
}

void LinkEditor::mnuEDIT_Click()
{
    const int s = m_window.selectedIndex();
    // Nothing to edit: no window, no change.
    if (s < 0)
        return;
    frmEdit& dialog = editDialog();
    if (dialog.isVisible())
        return;
    dialog.setFields(m_window.linkAt(s), m_window.descriptionAt(s));
    dialog.exec();
    m_window.RefreshCount();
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
    const int s = m_window.selectedIndex();
    if (s >= 0) {
        if (description.isEmpty())
            description = emptyDescription;
        m_window.replaceEntry(s, link, description);
        m_window.setDescriptionBox(m_window.descriptionAt(s));
        m_window.BoolForSAve = false;
    }
    dialog.closeAndEmpty();
}

void LinkEditor::mnuDelete_Click()
{
    const int s = m_window.selectedIndex();
    // Nothing selected: nothing at all changes, the test marks included.
    if (s < 0 || s >= m_window.entryCount())
        return;
    m_window.testRun().stop();
    m_window.removeEntry(s);
    m_window.setDescriptionBox(QStringLiteral(" "));
    m_window.BoolForSAve = false;
    m_window.RefreshCount();
    m_window.Renumber();
}
