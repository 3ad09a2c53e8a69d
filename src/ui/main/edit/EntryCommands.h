#pragma once

#include "catalogue/CheckOutcome.h"
#include "catalogue/LinkListModel.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

#include <functional>
#include <optional>
#include <vector>

// What a change of the entries asks of the window around them, done and undone alike.
struct EntryRules
{
    // Entries are about to move (Add, Delete, and their undoing).
    std::function<void()> beforeMove;
    // They moved: the count caption and the number column follow.
    std::function<void()> afterMove;
    // The entry in this row is about to go.
    std::function<void(int row)> removing;
    // The entry in this row holds other values now.
    std::function<void(int row)> changed;
};

// Add, Edit and Delete as commands of the undo stack, each applied to the entries' model and
// undone there: an entry comes back at its place, with its description, its marks and what
// the last test found for it.
class AddEntryCommand final : public QUndoCommand
{
public:
    AddEntryCommand(LinkListModel& links, const EntryRules& rules, QString link,
                    QString description);
    void redo() override;
    void undo() override;

private:
    LinkListModel& m_links;
    const EntryRules& m_rules;
    QString m_link;
    QString m_description;
};

class EditEntryCommand final : public QUndoCommand
{
public:
    EditEntryCommand(LinkListModel& links, const EntryRules& rules, int row, QString link,
                     QString description);
    void redo() override;
    void undo() override;

private:
    void show(const QString& link, const QString& description);

    LinkListModel& m_links;
    const EntryRules& m_rules;
    int m_row;
    QString m_link;
    QString m_description;
    QString m_oldLink;
    QString m_oldDescription;
    // An edited link is a new one: what the last test found for the old one goes.
    std::optional<CheckOutcome> m_oldOutcome;
};

class DeleteEntryCommand final : public QUndoCommand
{
public:
    DeleteEntryCommand(LinkListModel& links, const EntryRules& rules, int row);
    void redo() override;
    void undo() override;

private:
    LinkListModel& m_links;
    const EntryRules& m_rules;
    int m_row;
    // The entry while it is deleted.
    LinkListModel::Entry m_entry;
};

// Links put in place of others that moved, as one step: each entry keeps its description and
// marks; what the last test found goes with the old link, and comes back with it.
class UpdateLinksCommand final : public QUndoCommand
{
public:
    struct Change
    {
        int row = 0;
        QString from;
        QString to;
    };
    UpdateLinksCommand(LinkListModel& links, const EntryRules& rules, QList<Change> changes);
    void redo() override;
    void undo() override;

private:
    LinkListModel& m_links;
    const EntryRules& m_rules;
    QList<Change> m_changes;
    std::vector<std::optional<CheckOutcome>> m_outcomes;
};
