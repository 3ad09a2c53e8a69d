#include "catalogue/OpenCatalogue.h"

#include "catalogue/CatalogueFormat.h"
#include "platform/ProgramDirectory.h"

#include <vector>

OpenCatalogue::OpenCatalogue(const ProgramDirectory& directory, QObject* parent)
    : QObject(parent), m_directory(directory)
{
    // Whatever changes an entry leaves the catalogue with unsaved changes; reading a file
    // replaces the entries without that.
    connect(&m_links, &LinkListModel::entriesChanged, this, [this] { BoolForSAve = false; });
}

QString OpenCatalogue::programDirectory() const
{
    return m_directory.path();
}

QString OpenCatalogue::location() const
{
    return CatalogueFile::location(programDirectory(), FileNameLoad);
}

std::optional<QString> OpenCatalogue::LoadFile()
{
    m_links.reset();
    BoolForSAve = true;
    const QString path = location();
    m_stamp = CatalogueFile::Stamp();
    m_stampLocation = path;

    // Line 1 is the title, even lines are links, odd lines from 3 on descriptions. A link
    // waits in `link` for its description, so each entry is made once, at its final size.
    std::optional<QString> title;
    std::vector<LinkListModel::Entry> entries;
    QByteArray link;
    bool linkWaiting = false;
    qsizetype lineNumber = 0;
    const CatalogueFile::ReadResult read = CatalogueFile::readLines(path, [&](QByteArrayView line) {
        ++lineNumber;
        if (lineNumber == 1) {
            title = CatalogueFormat::decode(line);
        } else if (lineNumber % 2 == 0) {
            // Reuses the buffer: no allocation per link.
            link.resize(0);
            link.append(line);
            linkWaiting = true;
        } else {
            entries.push_back(LinkListModel::entry(link, line));
            linkWaiting = false;
        }
    });
    if (!read.ok)
        return read.error;
    // The file ends with a link line: that entry has an empty description.
    if (linkWaiting)
        entries.push_back(LinkListModel::entry(link, {}));
    entries.shrink_to_fit();
    m_stamp = read.stamp;
    if (title) {
        m_title = std::move(*title);
        emit titleChanged(m_title);
    }
    m_links.reset(std::move(entries));
    return std::nullopt;
}

std::optional<QString> OpenCatalogue::SaveChanges()
{
    const QString path = location();
    const CatalogueFile::WriteResult written =
        CatalogueFile::write(path, [this](const CatalogueFormat::Writer::Sink& sink) {
            CatalogueFormat::Writer lines(sink);
            lines.title(CatalogueFormat::encode(CatalogueFormat::toOneLine(m_title)));
            for (int row = 0; row < m_links.entryCount(); ++row)
                lines.entry(m_links.linkBytes(row), m_links.descriptionBytes(row));
        });
    // A file that was put in place counts as what we wrote, even when a later step failed.
    if (!written.stamp.isNull()) {
        m_stamp = written.stamp;
        m_stampLocation = path;
    }
    if (!written.ok)
        return written.error;
    BoolForSAve = true;
    return std::nullopt;
}

bool OpenCatalogue::changedOnDisk() const
{
    const QString path = location();
    const CatalogueFile::Stamp known = path == m_stampLocation ? m_stamp : CatalogueFile::Stamp();
    return CatalogueFile::compare(path, known) == CatalogueFile::Change::Changed;
}
