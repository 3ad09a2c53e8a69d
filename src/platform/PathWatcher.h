#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Tells when something changes in one folder (a file made, removed, renamed, its mode changed)
// or in one file, which may lie elsewhere (written into as well). Paths are named by their
// bytes (see FileName), whatever their names. What changed is not told: the caller looks.
class PathWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit PathWatcher(QObject* parent = nullptr);
    ~PathWatcher() override;

    // False when the path cannot be watched (nothing is there, or the system watches
    // nothing). A watch ends by itself when what it watches is removed or replaced: the
    // watching() functions tell, and the caller may watch the path anew.
    bool watchFolder(const QString& folder);
    bool watchFile(const QString& file);
    void unwatchFile();

    bool watchingFolder() const;
    bool watchingFile() const;

signals:
    void changed();

private:
    struct Watches;
    std::unique_ptr<Watches> m_watches;
};
