#include "catalogue/CatalogueFolder.h"

#include <QDir>
#include <QFileInfo>

CatalogueFolder::CatalogueFolder(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder), m_names(catalogueNames(folder))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &CatalogueFolder::report);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CatalogueFolder::settle);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CatalogueFolder::settle);
    if (QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
}

QStringList CatalogueFolder::catalogueNames(const QString& folder)
{
    QDir directory(folder);
    directory.setNameFilters({QStringLiteral("*.zlmr*")});
    directory.setFilter(QDir::Files | QDir::Hidden);
    directory.setSorting(QDir::Name | QDir::IgnoreCase);
    return directory.entryList();
}

void CatalogueFolder::follow(const QString& filePath)
{
    if (filePath == m_file)
        return;
    if (!m_file.isEmpty())
        m_watcher.removePath(m_file);
    m_file = filePath;
    watchFile();
}

void CatalogueFolder::watchFile()
{
    // A file that is replaced by another (renamed over it) is no longer watched: its
    // successor is taken on at each report, and a file that does not exist yet once it does.
    if (m_file.isEmpty() || m_watcher.files().contains(m_file) || !QFileInfo::exists(m_file))
        return;
    m_watcher.addPath(m_file);
}

void CatalogueFolder::settle()
{
    // Not put off by further events: a program writing for a long time is still seen soon.
    if (!m_settle.isActive())
        m_settle.start();
}

void CatalogueFolder::report()
{
    if (!m_watcher.directories().contains(m_folder) && QFileInfo(m_folder).isDir())
        m_watcher.addPath(m_folder);
    watchFile();
    QStringList names = catalogueNames(m_folder);
    if (names != m_names) {
        m_names = std::move(names);
        emit namesChanged(m_names);
    }
    emit touched();
}
