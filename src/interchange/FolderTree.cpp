#include "interchange/FolderTree.h"

#include "interchange/EntryDescription.h"

FolderTree::FolderTree()
{
    m_folders.emplace_back();
}

FolderTree::~FolderTree() = default;

void FolderTree::add(const QString& link, const QString& description)
{
    const EntryDescription::Parts parts = EntryDescription::parse(description);
    qsizetype folder = 0;
    for (const QString& name : parts.folders) {
        m_anyFolder = true;
        const auto found = m_folders[std::size_t(folder)].children.constFind(name);
        if (found != m_folders[std::size_t(folder)].children.constEnd()) {
            folder = *found;
            continue;
        }
        const qsizetype added = qsizetype(m_folders.size());
        m_folders.push_back(Node{name, {}, {}});
        m_folders[std::size_t(folder)].children.insert(name, added);
        m_folders[std::size_t(folder)].items.push_back(Item(added) << 1 | 1);
        folder = added;
    }
    m_folders[std::size_t(folder)].items.push_back(Item(m_entries.size()) << 1);

    // A value of a catalogue line is far below 2 GiB: the catalogue is refused past 1 GiB.
    Stored stored;
    stored.at = m_text.size();
    const qsizetype linkStart = m_text.size();
    m_text += link.toUtf8();
    stored.linkSize = qint32(m_text.size() - linkStart);
    const qsizetype descriptionStart = m_text.size();
    m_text += description.toUtf8();
    stored.descriptionSize = qint32(m_text.size() - descriptionStart);
    m_entries.push_back(stored);
}

bool FolderTree::belongsInTitleFolder(const QString& title) const
{
    if (!m_anyFolder)
        return true;
    const std::vector<Item>& top = m_folders.front().items;
    return top.size() == 1 && (top.front() & 1) &&
           m_folders[std::size_t(top.front() >> 1)].name == title;
}

void FolderTree::walk(const Visitor& visitor) const
{
    struct Position
    {
        std::size_t folder;
        std::size_t next;
    };
    std::vector<Position> stack{{0, 0}};
    Entry entry;
    while (!stack.empty()) {
        Position& at = stack.back();
        const Node& folder = m_folders[at.folder];
        if (at.next == folder.items.size()) {
            stack.pop_back();
            if (!stack.empty())
                visitor.leave();
            continue;
        }
        const Item item = folder.items[at.next++];
        const std::size_t index = std::size_t(item >> 1);
        if (item & 1) {
            visitor.enter(Folder{m_folders[index].name});
            stack.push_back({index, 0});
            continue;
        }
        // The entry's words are parsed again from its description: kept once, not twice.
        const Stored& stored = m_entries[index];
        const char* text = m_text.constData() + stored.at;
        EntryDescription::Parts parts = EntryDescription::parse(
            QString::fromUtf8(text + stored.linkSize, stored.descriptionSize));
        entry.number = qsizetype(index);
        entry.link = QString::fromUtf8(text, stored.linkSize);
        entry.title = std::move(parts.title);
        entry.text = std::move(parts.text);
        visitor.entry(entry);
    }
}
