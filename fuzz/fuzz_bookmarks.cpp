// Any bytes must go through the import's reading without a fault: the UTF-8 check, the choice
// of source, the bookmark reader (also on text that is no bookmark file) and the import rules.
// What the import keeps, exported as a bookmark file and imported again, must come back the
// same, wherever the values are plain enough for HTML to carry them exactly.
#include "cli/BookmarkReader.h"
#include "cli/BookmarkWriter.h"
#include "cli/CatalogueImport.h"
#include "cli/HtmlText.h"
#include "cli/ImportSource.h"

#include <cstdint>
#include <cstdlib>

namespace {

// HTML shows runs of white space as one blank and drops control characters' meaning; a value
// without either comes back from a bookmark file as it went in.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const int lines = int(input.count('\n') + input.count('\r')) + 1;

    // The reader on any text, bookmark file or not.
    const BookmarkReader::Document document = BookmarkReader::read(QString::fromUtf8(input));
    check(document.titleLine >= 0 && document.titleLine <= lines);
    for (const BookmarkReader::Bookmark& bookmark : document.bookmarks) {
        check(bookmark.line >= 1 && bookmark.line <= lines);
        check(bookmark.descriptionLine == 0 || bookmark.descriptionLine >= bookmark.line);
        check(!bookmark.address.contains(u'\t') && !bookmark.address.contains(u'\n') &&
              !bookmark.address.contains(u'\r'));
    }

    const ImportSource::Source source = ImportSource::read(input);
    if (!source.ok) {
        check(!source.error.isEmpty() && source.errorLine >= 1 && source.errorLine <= lines);
        return 0;
    }
    const CatalogueImport::Result result = CatalogueImport::build(source.entries, true);
    check(result.links.size() == result.descriptions.size());
    for (qsizetype i = 0; i < result.links.size(); ++i) {
        for (const QString* value : {&result.links[i], &result.descriptions[i]})
            check(!value->contains(u'\r') && !value->contains(u'\n'));
        check(!result.links[i].isEmpty() && !result.descriptions[i].isEmpty());
    }

    QStringList links;
    QStringList descriptions;
    for (qsizetype i = 0; i < result.links.size(); ++i) {
        if (plain(result.links[i]) && plain(result.descriptions[i])) {
            links.append(result.links[i]);
            descriptions.append(result.descriptions[i]);
        }
    }
    const QString title = plain(source.title) && !source.title.isEmpty()
                              ? CatalogueImport::prepare(source.title, true).text
                              : QStringLiteral("T");
    const QByteArray exported = BookmarkWriter::write(title, links, descriptions);
    const ImportSource::Source again = ImportSource::read(exported);
    check(again.ok && again.kind == ImportSource::Kind::Bookmarks && again.title == title);
    const CatalogueImport::Result back = CatalogueImport::build(again.entries, false);
    check(back.links == links && back.descriptions == descriptions && back.reports.isEmpty());
    return 0;
}
