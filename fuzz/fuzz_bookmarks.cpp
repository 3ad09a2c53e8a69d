// Any bytes must go through the import's reading without a fault: the choice of source, the
// charsets, the bookmark and XBEL readers (also on text that is neither), and the import rules.
// What the import keeps is storable, and, exported in each format and imported again, comes
// back the same, wherever the values are plain enough for the format to carry them exactly:
// the descriptions in the one form the import writes, each folder's entries together.
#include "catalogue/CatalogueFormat.h"
#include "interchange/BookmarkReader.h"
#include "interchange/CatalogueExport.h"
#include "interchange/CatalogueImport.h"
#include "interchange/EntryDescription.h"
#include "interchange/FolderTree.h"
#include "interchange/HtmlText.h"
#include "interchange/ImportSource.h"
#include "interchange/XbelReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

// HTML and XML show runs of white space as one blank and cannot carry every control
// character; a value without either comes back as it went in.
bool plain(const QString& value)
{
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return value == HtmlText::collapseWhiteSpace(value);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Imported
{
    Result<ImportSource::Source, SourceError> source;
    Catalogue catalogue;
    qsizetype reports = 0;
};

Imported import(QByteArrayView bytes, bool strict)
{
    Imported imported;
    CatalogueImport::Builder builder(
        strict, [&imported](const CatalogueImport::Report&) { ++imported.reports; });
    imported.source = ImportSource::read(
        bytes, {[&builder](const ImportSource::Entry& entry) { builder.add(entry); },
                [&builder](int line, const QString& why) { builder.leaveOut(line, why); }});
    imported.catalogue = CatalogueFormat::read("T\r\n" + builder.lines());
    check(imported.catalogue.links.size() == builder.entries());
    return imported;
}

// What a description becomes through a bookmark file: its form, and no title where it would
// only repeat the link.
QString throughBookmarks(const QString& link, const QString& description)
{
    EntryDescription::Parts parts = EntryDescription::parse(description);
    if (parts.title == link)
        parts.title.clear();
    const QString composed = EntryDescription::compose(parts.folders, parts.title, parts.text);
    return composed.isEmpty() ? QStringLiteral("...") : composed;
}

// The entries in the order a tree export writes them: each folder's together, depth first.
QList<qsizetype> treeOrder(const QStringList& links, const QStringList& descriptions)
{
    FolderTree tree;
    for (qsizetype i = 0; i < links.size(); ++i)
        tree.add(links[i], descriptions[i]);
    QList<qsizetype> order;
    tree.walk({[](const FolderTree::Folder&) {}, [] {},
               [&order](const FolderTree::Entry& entry) { order.append(entry.number); }});
    return order;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const int lines = int(input.count('\n') + input.count('\r')) + 1;

    // The readers on any text, bookmark file or not.
    const BookmarkReader::Document document = BookmarkReader::read(QString::fromUtf8(input));
    check(document.titleLine >= 0 && document.titleLine <= lines);
    for (const BookmarkReader::Bookmark& bookmark : document.bookmarks) {
        check(bookmark.line >= 1 && bookmark.line <= lines);
        check(bookmark.descriptionLine == 0 || bookmark.descriptionLine >= bookmark.line);
        check(!bookmark.address.contains(u'\t') && !bookmark.address.contains(u'\n') &&
              !bookmark.address.contains(u'\r'));
        check(bookmark.folders.size() <= BookmarkReader::keptLevels);
    }
    const Result<XbelReader::Contents, SourceError> xbel = XbelReader::read(input);
    check(xbel || !xbel.error().text.isEmpty());

    const Imported imported = import(input, false);
    if (!imported.source) {
        const SourceError& error = imported.source.error();
        check(!error.text.isEmpty() && error.line >= 0 && error.line <= lines);
        return 0;
    }
    // Whatever the source held, every value kept is one line of the code page.
    const Catalogue& kept = imported.catalogue;
    for (qsizetype i = 0; i < kept.links.size(); ++i) {
        check(!kept.links[i].isEmpty() && !kept.descriptions[i].isEmpty());
        check(!CatalogueFormat::firstUnstorable(kept.links[i]) &&
              !CatalogueFormat::firstUnstorable(kept.descriptions[i]));
    }

    QStringList links;
    QStringList descriptions;
    for (qsizetype i = 0; i < kept.links.size(); ++i) {
        if (plain(kept.links[i]) && plain(kept.descriptions[i])) {
            links.append(kept.links[i]);
            descriptions.append(kept.descriptions[i]);
        }
    }
    const QString stored = CatalogueImport::prepare(imported.source->title, false).text;
    const QString title = plain(stored) && !stored.isEmpty() ? stored : QStringLiteral("T");
    using Format = CatalogueExport::Format;
    for (const Format format : {Format::Html, Format::Xbel, Format::Markdown, Format::Text}) {
        // An empty catalogue's text export is its title and a blank line: the same bytes as a
        // list's heading, or its one address, or markdown's empty export.
        if (format == Format::Text && links.isEmpty())
            continue;
        const QByteArray exported = CatalogueExport::write(format, title, links, descriptions);
        const Imported again = import(exported, true);
        check(again.source && again.source->title == title && again.reports == 0);
        const bool tree = format == Format::Html || format == Format::Xbel;
        QList<qsizetype> order;
        for (qsizetype i = 0; i < links.size(); ++i)
            order.append(i);
        if (tree)
            order = treeOrder(links, descriptions);
        check(again.catalogue.links.size() == links.size());
        for (qsizetype at = 0; at < order.size(); ++at) {
            const qsizetype i = order[at];
            check(again.catalogue.links[at] == links[i]);
            // Markdown names an entry by its description, and by its link when it has none.
            QString expected = descriptions[i];
            if (tree)
                expected = throughBookmarks(links[i], descriptions[i]);
            else if (format == Format::Markdown && descriptions[i] == links[i])
                expected = QStringLiteral("...");
            check(again.catalogue.descriptions[at] == expected);
        }
    }
    return 0;
}
