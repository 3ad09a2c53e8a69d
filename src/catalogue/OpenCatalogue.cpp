#include "catalogue/OpenCatalogue.h"

#include "catalogue/CatalogueFormat.h"
#include "platform/ProgramDirectory.h"

#include <optional>
#include <vector>

OpenCatalogue::OpenCatalogue(const ProgramDirectory& directory, QObject* parent)
    : QObject(parent), m_directory(directory)
{
}

QString OpenCatalogue::programDirectory() const
{
    return m_directory.path();
}

QString OpenCatalogue::location() const
{
    return CatalogueFile::location(programDirectory(), m_fileName);
}

// What one read of a catalogue file brought.
struct OpenCatalogue::Contents
{
    Result<CatalogueFile::Stamp> read;
    std::optional<QString> title;
    std::vector<LinkListModel::Entry> entries;
};

OpenCatalogue::Contents OpenCatalogue::read(const QString& path)
{
    // Line 1 is the title, even lines are links, odd lines from 3 on descriptions. A link
    // waits in `link` for its description, so each entry is made once, at its final size.
    Contents contents;
    QByteArray link;
    bool linkWaiting = false;
    qsizetype lineNumber = 0;
    contents.read = CatalogueFile::readLines(path, [&](QByteArrayView line) {
        ++lineNumber;
        if (lineNumber == 1) {
            contents.title = CatalogueFormat::decode(line);
        } else if (lineNumber % 2 == 0) {
            // Reuses the buffer: no allocation per link.
            link.resize(0);
            link.append(line);
            linkWaiting = true;
        } else {
            contents.entries.push_back(LinkListModel::entry(link, line));
            linkWaiting = false;
        }
    });
    if (!contents.read) {
        contents.entries.clear();
        contents.title.reset();
        return contents;
    }
    // The file ends with a link line: that entry has an empty description.
    if (linkWaiting)
        contents.entries.push_back(LinkListModel::entry(link, {}));
    contents.entries.shrink_to_fit();
    return contents;
}

void OpenCatalogue::take(Contents&& contents)
{
    m_stamp = contents.read.value_or(CatalogueFile::Stamp());
    m_unread = !contents.read && CatalogueFile::occupied(m_stampLocation);
    m_titleRead = contents.title.has_value();
    m_title = contents.title ? std::move(*contents.title) : untitled();
    emit titleChanged(m_title);
    m_links.reset(std::move(contents.entries));
}

Result<void> OpenCatalogue::load()
{
    m_links.reset();
    const QString path = location();
    m_stamp = CatalogueFile::Stamp();
    m_stampLocation = path;
    Contents contents = read(path);
    Result<void> loaded;
    if (!contents.read)
        loaded = Unexpected{contents.read.error()};
    take(std::move(contents));
    emit entriesRead();
    return loaded;
}

OpenCatalogue::Follow OpenCatalogue::followFile(bool unsavedShown)
{
    const QString path = location();
    if (path != m_stampLocation)
        return Follow::Unchanged;
    // Gone: what is shown may be saved again, nothing is lost by keeping it.
    if (!m_unread && CatalogueFile::compare(path, m_stamp) != CatalogueFile::Change::Changed)
        return Follow::Unchanged;
    if (m_unread && !CatalogueFile::occupied(path))
        return Follow::Unchanged;
    if (unsavedShown)
        return Follow::NotRead;
    Contents contents = read(path);
    if (!contents.read)
        return Follow::NotRead;
    take(std::move(contents));
    emit entriesRead();
    return Follow::ReadAgain;
}

Result<void> OpenCatalogue::save()
{
    const QString path = location();
    // A pipe or a socket under a catalogue's name in the program's folder holds no catalogue:
    // the window has asked before it is replaced (see unreadOnDisk).
    CatalogueFile::WriteOptions options;
    options.replaceSpecial = true;
    options.spareFolder = m_directory.statePath();
    const Result<CatalogueFile::Stamp, CatalogueFile::WriteError> put = CatalogueFile::write(
        path,
        [this](const CatalogueFormat::Writer::Sink& sink) {
            CatalogueFormat::Writer lines(sink);
            lines.title(CatalogueFormat::encode(CatalogueFormat::toOneLine(m_title)));
            for (int row = 0; row < m_links.entryCount(); ++row)
                lines.entry(m_links.linkBytes(row), m_links.descriptionBytes(row));
        },
        options);
    // A file that was put in place counts as what we wrote, even when a later step failed.
    if (const CatalogueFile::Stamp& stamp = put ? *put : put.error().stamp; !stamp.isNull()) {
        m_stamp = stamp;
        m_stampLocation = path;
        m_unread = false;
    }
    if (!put)
        return Unexpected{put.error().text};
    emit written();
    return {};
}

bool OpenCatalogue::unreadOnDisk() const
{
    return m_unread && location() == m_stampLocation && CatalogueFile::occupied(location());
}

bool OpenCatalogue::changedOnDisk() const
{
    const QString path = location();
    const CatalogueFile::Stamp known = path == m_stampLocation ? m_stamp : CatalogueFile::Stamp();
    return CatalogueFile::compare(path, known) == CatalogueFile::Change::Changed;
}
