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

UpdateLinksCommand::UpdateLinksCommand(LinkListModel& links, const EntryRules& rules,
                                       QList<Change> changes)
    : QUndoCommand(QStringLiteral("Update moved links")), m_links(links), m_rules(rules),
      m_changes(std::move(changes))
{
    for (const Change& change : std::as_const(m_changes)) {
        const CheckOutcome* outcome = links.outcome(change.row);
        m_outcomes.push_back(outcome ? std::optional<CheckOutcome>(*outcome) : std::nullopt);
    }
}

void UpdateLinksCommand::redo()
{
    for (const Change& change : std::as_const(m_changes)) {
        m_links.replace(change.row, change.to, m_links.descriptionAt(change.row));
        m_links.clearOutcome(change.row);
        m_rules.changed(change.row);
    }
}

void UpdateLinksCommand::undo()
{
    for (qsizetype i = m_changes.size() - 1; i >= 0; --i) {
        const Change& change = m_changes[i];
        m_links.replace(change.row, change.from, m_links.descriptionAt(change.row));
        if (const auto& outcome = m_outcomes[std::size_t(i)])
            m_links.setOutcome(change.row, *outcome);
        m_rules.changed(change.row);
    }
}
