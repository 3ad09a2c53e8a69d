#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

// A catalogue's entries in the folders their descriptions name (EntryDescription): each folder
// once under its parent, its folders and entries in the order they first appear, so a
// bookmark file read in and written out again keeps its tree. Built one entry at a time, as a
// catalogue is read; each entry's link and description are kept once, in the catalogue's code
// page where it holds them (one byte a character) and as UTF-8 otherwise, in blocks that are
// never moved as the tree grows, with a few bytes of bookkeeping and no string of its own: the
// tree of a catalogue of millions of entries takes little more memory than their text.
class FolderTree
{
public:
    // An entry as a walk hands it over.
    struct Entry
    {
        // Its place among the entries added, from 0.
        qsizetype number = 0;
        QString link;
        // Empty when the entry has none: it is then named by its link.
        QString title;
        QString text;
    };
    struct Folder
    {
        QString name;
    };

    FolderTree();
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // The next entry, in the folders its description names.
    void add(const QString& link, const QString& description);
    qsizetype entryCount() const { return qsizetype(m_entries.size()); }

    // Whether the tree is to be written inside one folder named title, as a catalogue of its
    // own: when it has no folders (a catalogue not imported from bookmarks), or when its only
    // item is a folder of that very name, which a reader takes for the file itself.
    bool belongsInTitleFolder(const QString& title) const;

    // What a writer does at each step of a walk through the tree.
    struct Visitor
    {
        std::function<void(const Folder&)> enter;
        // The folder entered last is done; never called for the root.
        std::function<void()> leave;
        std::function<void(const Entry&)> entry;
    };
    // Every folder and entry below the root, depth first in their order, without recursion:
    // a description may name any number of folders.
    void walk(const Visitor& visitor) const;

private:
    // An item of a folder: a folder's or an entry's index, shifted left by one, the low bit set
    // for a folder.
    using Item = quint64;
    struct Node
    {
        QString name;
        std::deque<Item> items;
        // Its folders by name.
        QHash<QString, qsizetype> children;
    };
    // Where an entry's link and description lie: in which block, from where; each size with
    // its top bit set when the value is in the code page.
    struct Stored
    {
        qint32 block = 0;
        qint32 at = 0;
        quint32 linkSize = 0;
        quint32 descriptionSize = 0;
    };

    // m_folders[0] is the root, which has no name.
    std::deque<Node> m_folders;
    std::deque<Stored> m_entries;
    std::vector<QByteArray> m_blocks;
    bool m_anyFolder = false;
};
