#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class PathWatcher;

// The catalogues of one folder, followed while the program runs: which files the catalogue
// list shows, and when the open catalogue's file may have been changed by another program.
// What the system reports is gathered for a moment and handed on at once. A folder on a file
// system that reports nothing is listed once, as at start, and nothing more happens.
class CatalogueFolder final : public QObject
{
    Q_OBJECT

public:
    explicit CatalogueFolder(const QString& folder, QObject* parent = nullptr);

    // The files the catalogue list shows: every name that holds ".zlmr" in any letter case,
    // hidden ones too, whatever bytes name them (see FileName), ordered by the names as they
    // are shown without regard to letter case.
    static QStringList catalogueNames(const QString& folder);
    // The one catalogue of folder whose name shows as shownName, where no file is named so
    // itself (a name in Windows-1251, typed as it shows); empty when there is none, or more.
    static QString nameShownAs(const QString& folder, const QString& shownName);

    // As listed last.
    const QStringList& names() const { return m_names; }

    // Follows the open catalogue's file as well: it may lie elsewhere, through a symlink, and
    // a write into it changes nothing in the folder.
    void follow(const QString& filePath);

    // The longest an event waits before it is handed on.
    static constexpr int settleMs = 100;

signals:
    // Files came or went: the names as they are now.
    void namesChanged(const QStringList& names);
    // Something changed in the folder or in the followed file.
    void touched();

private:
    void settle();
    void report();
    void watchFile();

    QString m_folder;
    QString m_file;
    QStringList m_names;
    PathWatcher* m_watcher;
    QTimer m_settle;
};
