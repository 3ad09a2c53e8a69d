#include "interchange/FolderTree.h"

#include "catalogue/CatalogueFormat.h"
#include "interchange/EntryDescription.h"

#include <algorithm>

namespace {

// Large enough that a block is rarely begun, small enough that the unused end of one costs
// little; an entry larger than that has a block of its own.
constexpr qsizetype blockSize = 4 << 20;
// The top bit of a stored size: the value is in the code page, one byte a character.
constexpr quint32 inCodePage = 0x80000000u;

// A value as it is kept: the code page's bytes where it holds every character, else UTF-8.
struct Kept
{
    bool codePage = false;
    QByteArray utf8;
    qsizetype size = 0;
};

Kept kept(const QString& value)
{
    Kept out;
    out.codePage = !CatalogueFormat::firstUnstorable(value);
    if (out.codePage) {
        out.size = value.size();
    } else {
        out.utf8 = value.toUtf8();
        out.size = out.utf8.size();
    }
    return out;
}

void append(QByteArray& block, const QString& value, const Kept& form)
{
    if (form.codePage)
        CatalogueFormat::appendEncoded(block, value);
    else
        block += form.utf8;
}

QString valueOf(const char* bytes, quint32 size)
{
    const qsizetype length = qsizetype(size & ~inCodePage);
    return size & inCodePage ? CatalogueFormat::decode(QByteArrayView(bytes, length))
                             : QString::fromUtf8(bytes, length);
}

} // namespace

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

    // Blocks are filled up to the room reserved for them and never grown, so that nothing is
    // copied as the tree grows. A value of a catalogue line is far below 2 GiB: the catalogue
    // is refused past 1 GiB.
    const Kept keptLink = kept(link);
    const Kept keptDescription = kept(description);
    const qsizetype size = keptLink.size + keptDescription.size;
    if (m_blocks.empty() || m_blocks.back().size() + size > m_blocks.back().capacity()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(blockSize, size));
    }
    QByteArray& block = m_blocks.back();
    Stored stored;
    stored.block = qint32(m_blocks.size() - 1);
    stored.at = qint32(block.size());
    stored.linkSize = quint32(keptLink.size) | (keptLink.codePage ? inCodePage : 0);
    stored.descriptionSize =
        quint32(keptDescription.size) | (keptDescription.codePage ? inCodePage : 0);
    append(block, link, keptLink);
    append(block, description, keptDescription);
    m_entries.push_back(stored);
}

bool FolderTree::belongsInTitleFolder(const QString& title) const
{
    if (!m_anyFolder)
        return true;
    const std::deque<Item>& top = m_folders.front().items;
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
        const char* bytes = m_blocks[std::size_t(stored.block)].constData() + stored.at;
        EntryDescription::Parts parts = EntryDescription::parse(
            valueOf(bytes + (stored.linkSize & ~inCodePage), stored.descriptionSize));
        entry.number = qsizetype(index);
        entry.link = valueOf(bytes, stored.linkSize);
        entry.title = std::move(parts.title);
        entry.text = std::move(parts.text);
        visitor.entry(entry);
    }
}
