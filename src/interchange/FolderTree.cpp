#include "interchange/FolderTree.h"

#include "interchange/EntryDescription.h"

#include <vector>

FolderTree::FolderTree(const QStringList& links, const QStringList& descriptions)
{
    m_folders.append(Folder());
    m_children.append(QHash<QString, qsizetype>());
    for (qsizetype i = 0; i < links.size(); ++i) {
        EntryDescription::Parts parts =
            EntryDescription::parse(i < descriptions.size() ? descriptions[i] : QString());
        qsizetype folder = 0;
        for (const QString& name : parts.folders) {
            m_anyFolder = true;
            const auto found = m_children[folder].constFind(name);
            if (found != m_children[folder].constEnd()) {
                folder = *found;
                continue;
            }
            const qsizetype added = m_folders.size();
            m_folders.append(Folder{name, {}});
            m_children.append(QHash<QString, qsizetype>());
            m_children[folder].insert(name, added);
            m_folders[folder].items.append(Item{true, added});
            folder = added;
        }
        m_folders[folder].items.append(Item{false, m_entries.size()});
        m_entries.append(Entry{links[i], std::move(parts.title), std::move(parts.text)});
    }
}

bool FolderTree::belongsInTitleFolder(const QString& title) const
{
    if (!m_anyFolder)
        return true;
    const QList<Item>& top = m_folders.first().items;
    return top.size() == 1 && top.first().isFolder && m_folders[top.first().index].name == title;
}

void FolderTree::walk(const Visitor& visitor) const
{
    struct Position
    {
        qsizetype folder;
        qsizetype next;
    };
    std::vector<Position> stack{{0, 0}};
    while (!stack.empty()) {
        Position& at = stack.back();
        const Folder& folder = m_folders[at.folder];
        if (at.next == folder.items.size()) {
            stack.pop_back();
            if (!stack.empty())
                visitor.leave();
            continue;
        }
        const Item item = folder.items[at.next++];
        if (item.isFolder) {
            visitor.enter(m_folders[item.index]);
            stack.push_back({item.index, 0});
        } else {
            visitor.entry(m_entries[item.index]);
        }
    }
}
