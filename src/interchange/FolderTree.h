#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A catalogue's entries in the folders their descriptions name (EntryDescription): each folder
// once under its parent, its folders and entries in the order they first appear, so a
// bookmark file read in and written out again keeps its tree.
class FolderTree
{
public:
    struct Entry
    {
        QString link;
        // Empty when the entry has none: it is then named by its link.
        QString title;
        QString text;
    };
    struct Item
    {
        bool isFolder = false;
        // Into folders() or entries().
        qsizetype index = 0;
    };
    struct Folder
    {
        QString name;
        QList<Item> items;
    };

    // Links and their descriptions, index-parallel.
    FolderTree(const QStringList& links, const QStringList& descriptions);

    // folders()[0] is the root, which has no name.
    const QList<Folder>& folders() const { return m_folders; }
    const QList<Entry>& entries() const { return m_entries; }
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
    QList<Folder> m_folders;
    QList<Entry> m_entries;
    // Per folder, its folders by name.
    QList<QHash<QString, qsizetype>> m_children;
    bool m_anyFolder = false;
};
