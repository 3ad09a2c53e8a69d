#pragma once

#include "catalogue/CatalogueFile.h"
#include "catalogue/LinkListModel.h"

#include <QObject>
#include <QString>

#include <optional>

class ProgramDirectory;

// The one open catalogue: its title, its entries, the file it came from and whether it holds
// changes not yet saved. Reads and writes the file; asks nobody anything (what the user is
// asked, and told, is the window's business).
class OpenCatalogue final : public QObject
{
    Q_OBJECT

public:
    explicit OpenCatalogue(const ProgramDirectory& directory, QObject* parent = nullptr);

    // Bare file name of the open catalogue, in the program's directory.
    QString FileNameLoad;
    // True while the entries hold no unsaved changes: reading and saving the file set it,
    // any change of an entry clears it.
    bool BoolForSAve = false;

    // The title line: "Label3" until a file's first line replaces it, and kept when a file
    // holds no line at all.
    const QString& title() const { return m_title; }
    LinkListModel& links() { return m_links; }
    const LinkListModel& links() const { return m_links; }

    QString programDirectory() const;
    // The file FileNameLoad names.
    QString location() const;

    // Replaces the entries with those of the file FileNameLoad names. Afterwards BoolForSAve
    // is true, also when the file could not be read: the error text then, with no entries and
    // the title as it was.
    [[nodiscard]] std::optional<QString> LoadFile();
    // Writes the title and entries to the file FileNameLoad names, piece by piece; the error
    // text when that failed (the old file is then as it was, and BoolForSAve stays as it was).
    [[nodiscard]] std::optional<QString> SaveChanges();

    // Whether the file was changed by another program since it was last read or written
    // here: a file that is gone counts as unchanged (writing it loses nothing), a file that
    // appeared where none could be read counts as changed.
    bool changedOnDisk() const;

signals:
    // A file's first line was read.
    void titleChanged(const QString& title);

private:
    const ProgramDirectory& m_directory;
    QString m_title = QStringLiteral("Label3");
    LinkListModel m_links;
    // What the file held when it was last read or written, and where it was.
    CatalogueFile::Stamp m_stamp;
    QString m_stampLocation;
};
