/*
 * Applies and reverts one change of the entries' model per command. The constructors change
 * nothing: QUndoStack::push() makes the first call of redo(). Edit and Delete keep plain row
 * numbers, valid because the stack undoes and redoes strictly in order. Model and rules are held
 * by reference and must outlive the commands.
 */
#include "ui/main/edit/EntryCommands.h"

#include <utility>

AddEntryCommand::AddEntryCommand(LinkListModel& links, const EntryRules& rules, QString link,
                                 QString description)
    : QUndoCommand(QStringLiteral("Add")), m_links(links), m_rules(rules), m_link(std::move(link)),
      m_description(std::move(description))
{
}

void AddEntryCommand::redo()
{
    m_rules.beforeMove();
    m_links.append(m_link, m_description);
    m_rules.afterMove();
}

void AddEntryCommand::undo()
{
    // The entry was added last, and every later change has been undone before this.
    const int row = m_links.entryCount() - 1;
    m_rules.beforeMove();
    // Called while the row still exists, so that a selection on it can be cleared first.
    m_rules.removing(row);
    m_links.remove(row);
    m_rules.afterMove();
}

EditEntryCommand::EditEntryCommand(LinkListModel& links, const EntryRules& rules, int row,
                                   QString link, QString description)
    : QUndoCommand(QStringLiteral("Edit")), m_links(links), m_rules(rules), m_row(row),
      m_link(std::move(link)), m_description(std::move(description)), m_oldLink(links.linkAt(row)),
      m_oldDescription(links.descriptionAt(row))
{
    // Copied now, since the first redo() clears it from the model.
    if (const CheckOutcome* outcome = links.outcome(row))
        m_oldOutcome = *outcome;
}

void EditEntryCommand::redo()
{
    show(m_link, m_description);
    m_links.clearOutcome(m_row);
}

void EditEntryCommand::undo()
{
    show(m_oldLink, m_oldDescription);
    // With no old outcome there is nothing to restore: redo() cleared the row's.
    if (m_oldOutcome)
        m_links.setOutcome(m_row, *m_oldOutcome);
}

void EditEntryCommand::show(const QString& link, const QString& description)
{
    m_links.replace(m_row, link, description);
    m_rules.changed(m_row);
}

DeleteEntryCommand::DeleteEntryCommand(LinkListModel& links, const EntryRules& rules, int row)
    : QUndoCommand(QStringLiteral("Delete")), m_links(links), m_rules(rules), m_row(row)
{
}

void DeleteEntryCommand::redo()
{
    m_rules.beforeMove();
    m_rules.removing(m_row);
    m_entry = m_links.take(m_row);
    m_rules.afterMove();
}

void DeleteEntryCommand::undo()
{
    m_rules.beforeMove();
    m_links.insert(m_row, std::move(m_entry));
    // Replaces the moved-from value; the next redo() takes the entry out again.
    m_entry = LinkListModel::Entry();
    m_rules.afterMove();
}
