#pragma once

#include "catalogue/CatalogueFile.h"
#include "catalogue/LinkListModel.h"

#include <QObject>
#include <QString>

class ProgramDirectory;

// The one open catalogue: its title, its entries and the file it came from. Reads and writes
// the file, and tells when it did; asks nobody anything (what the user is asked, and told, is
// the window's business, and so is whether the entries hold changes not yet saved: the
// window's edits are what can be undone back to what was read or written).
class OpenCatalogue final : public QObject
{
    Q_OBJECT

public:
    explicit OpenCatalogue(const ProgramDirectory& directory, QObject* parent = nullptr);

    // Bare file name of the open catalogue, in the program's directory. Set just before a
    // load; it keeps a name whose load failed.
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }

    // The title line: "Label3", the title of a catalogue that has none, until a file's first
    // line replaces it; a file without lines (or one that could not be read) brings it back,
    // so that no catalogue is saved under another's title.
    const QString& title() const { return m_title; }
    // The title was read from the file.
    bool titleRead() const { return m_titleRead; }
    LinkListModel& links() { return m_links; }
    const LinkListModel& links() const { return m_links; }

    static QString untitled() { return QStringLiteral("Label3"); }

    QString programDirectory() const;
    // The file fileName() names.
    QString location() const;

    // Replaces the entries with those of the file fileName() names, and tells entriesRead(),
    // also when the file could not be read: the error text then, with no entries and the
    // title of a catalogue that has none.
    Result<void> load();
    // Writes the title and entries to the file fileName() names, piece by piece, and tells
    // written(); the error text when that failed (the old file is then as it was).
    Result<void> save();

    // Whether the file was changed by another program since it was last read or written
    // here: a file that is gone counts as unchanged (writing it loses nothing), a file that
    // appeared where none could be read counts as changed.
    bool changedOnDisk() const;
    // The file was there but could not be read (too large, no permission, no plain file, a
    // read error), and it is still there: a save replaces what it holds, unseen.
    bool unreadOnDisk() const;

    enum class Follow {
        // The file holds what was read or written last, or it is gone.
        Unchanged,
        // Another program changed it and it was read again.
        ReadAgain,
        // It changed, but was not read: there are unsaved changes, or it cannot be read.
        NotRead,
    };
    // Reads the file again when another program has changed it and what is shown holds no
    // unsaved changes. A file that cannot be read leaves the entries as they are.
    Follow followFile(bool unsavedShown);

signals:
    // The entries are the file's as read now (or none, where it could not be read): nothing
    // shown differs from the file.
    void entriesRead();
    // The entries were written to the file whole.
    void written();

    // A file's first line was read, or a file without one brought back the title of a
    // catalogue that has none.
    void titleChanged(const QString& title);

private:
    struct Contents;
    static Contents read(const QString& path);
    void take(Contents&& contents);

    const ProgramDirectory& m_directory;
    QString m_fileName;
    QString m_title = untitled();
    bool m_titleRead = false;
    // Something stood at m_stampLocation when it was last read, and it could not be read.
    bool m_unread = false;
    LinkListModel m_links;
    // What the file held when it was last read or written, and where it was.
    CatalogueFile::Stamp m_stamp;
    QString m_stampLocation;
};
