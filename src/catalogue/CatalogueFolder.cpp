#include "catalogue/CatalogueFolder.h"

#include "platform/Disk.h"
#include "platform/FileName.h"
#include "platform/PathWatcher.h"

#include <algorithm>
#include <vector>

CatalogueFolder::CatalogueFolder(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder), m_names(catalogueNames(folder)),
      m_watcher(new PathWatcher(this))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &CatalogueFolder::report);
    connect(m_watcher, &PathWatcher::changed, this, &CatalogueFolder::settle);
    m_watcher->watchFolder(folder);
}

QStringList CatalogueFolder::catalogueNames(const QString& folder)
{
    // A folder that could not be read through lists the names read before that.
    const Result<QStringList, Disk::ListError> listing = Disk::files(folder);
    QStringList names = listing ? *listing : listing.error().names;
    names.removeIf([](const QString& name) {
        return !name.contains(QLatin1String(".zlmr"), Qt::CaseInsensitive);
    });
    struct Keyed
    {
        QString key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(names.size()));
    for (QString& name : names)
        keyed.push_back({FileName::shown(name).toLower(), std::move(name)});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (const int order = a.key.compare(b.key); order != 0)
            return order < 0;
        return a.name < b.name;
    });
    names.clear();
    for (Keyed& k : keyed)
        names.append(std::move(k.name));
    return names;
}

QString CatalogueFolder::nameShownAs(const QString& folder, const QString& shownName)
{
    QString found;
    for (const QString& name : catalogueNames(folder)) {
        if (name == shownName)
            return QString();
        if (FileName::shown(name) != shownName)
            continue;
        if (!found.isEmpty())
            return QString();
        found = name;
    }
    return found;
}

void CatalogueFolder::follow(const QString& filePath)
{
    if (filePath == m_file)
        return;
    m_watcher->unwatchFile();
    m_file = filePath;
    watchFile();
}

void CatalogueFolder::watchFile()
{
    // A file that is replaced by another (renamed over it) is watched anew at each report, and
    // a file that does not exist yet once it does.
    if (!m_file.isEmpty())
        m_watcher->watchFile(m_file);
}

void CatalogueFolder::settle()
{
    // Not put off by further events: a program writing for a long time is still seen soon.
    if (!m_settle.isActive())
        m_settle.start();
}

void CatalogueFolder::report()
{
    if (!m_watcher->watchingFolder())
        m_watcher->watchFolder(m_folder);
    watchFile();
    QStringList names = catalogueNames(m_folder);
    if (names != m_names) {
        m_names = std::move(names);
        emit namesChanged(m_names);
    }
    emit touched();
}
