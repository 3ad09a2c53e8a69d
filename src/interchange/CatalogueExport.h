#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

class FolderTree;

// A catalogue written out for other programs, in UTF-8 with LF line ends. Entries with an
// empty link are left out, as the catalogue's own writer leaves them out; which links may go
// out at all is the export command's to settle.
namespace CatalogueExport {

enum class Format { Html, Xbel, Markdown, Text };

// Html: a bookmark file that browsers import; Xbel: the XML bookmark format. Both rebuild the
// folders that the descriptions name (EntryDescription), and import reads both back to the
// same entries. Markdown: a heading, then a list of links named
// by their descriptions, every character that markdown reads as markup escaped. Text: the
// title, then each entry's number and link, its description (if any) indented below. Import
// reads the markdown and the text back as they were written, too.
//
// An export made as its catalogue is read, so that it never holds the catalogue, nor itself,
// whole: markdown and text go to the sink entry by entry; html and xbel gather the entries in
// their folder tree (FolderTree) and write it at the end.
class Writer
{
public:
    using Sink = std::function<void(QByteArrayView bytes)>;

    // shown: every value goes out with its control characters shown as Messages::printable
    // shows them, for a terminal; otherwise as it is.
    Writer(Format format, Sink sink, bool shown = false);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Once, before the first entry.
    void title(const QString& title);
    // The next entry; a missing description is an empty one.
    void entry(const QString& link, const QString& description);
    // The rest of the export; nothing is handed to the writer after it.
    void finish();

private:
    // A value as it goes out, once the format has escaped it.
    QString out(const QString& value) const;

    Format m_format;
    Sink m_sink;
    bool m_shown;
    QString m_title;
    qsizetype m_number = 0;
    std::unique_ptr<FolderTree> m_tree;
};

// The whole export of links and their descriptions (index-parallel) at once.
QByteArray write(Format format, const QString& title, const QStringList& links,
                 const QStringList& descriptions);

// The characters the markdown export escapes with a backslash: those markdown could read as
// markup within a line.
QStringView markdownSpecials();

} // namespace CatalogueExport
