#include "platform/PathWatcher.h"

#include "platform/FileName.h"

#ifdef Q_OS_LINUX

#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// The system's own watches, named by the bytes of the paths: a name that is no UTF-8 is
// watched as well as any other.
struct PathWatcher::Watches
{
    int fd = -1;
    int folder = -1;
    int file = -1;
    // What the file watch is on: the path may lead to another file by now.
    dev_t fileDevice = 0;
    ino_t fileInode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

PathWatcher::PathWatcher(QObject* parent) : QObject(parent), m_watches(std::make_unique<Watches>())
{
    m_watches->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watches->fd < 0)
        return;
    m_watches->notifier = std::make_unique<QSocketNotifier>(m_watches->fd, QSocketNotifier::Read);
    connect(m_watches->notifier.get(), &QSocketNotifier::activated, this, [this] {
        Watches& w = *m_watches;
        alignas(struct inotify_event) char buffer[16 * 1024];
        bool any = false;
        for (;;) {
            const ssize_t got = ::read(w.fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                // Not the end of a watch given up here, and an overflow may hide anything.
                if (event->wd == w.folder || event->wd == w.file || event->wd == -1)
                    any = true;
                // The system ended the watch: what it watched is gone.
                if (event->mask & IN_IGNORED) {
                    if (event->wd == w.folder)
                        w.folder = -1;
                    if (event->wd == w.file)
                        w.file = -1;
                }
                at += ssize_t(sizeof(struct inotify_event)) + event->len;
            }
        }
        if (any)
            emit changed();
    });
}

PathWatcher::~PathWatcher()
{
    m_watches->notifier.reset();
    if (m_watches->fd >= 0)
        ::close(m_watches->fd);
}

bool PathWatcher::watchFolder(const QString& folder)
{
    Watches& w = *m_watches;
    if (w.fd < 0)
        return false;
    if (w.folder >= 0)
        ::inotify_rm_watch(w.fd, w.folder);
    w.folder = ::inotify_add_watch(w.fd, FileName::toNative(folder).constData(),
                                   IN_ATTRIB | IN_MOVE | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                       IN_MOVE_SELF | IN_ONLYDIR);
    return w.folder >= 0;
}

bool PathWatcher::watchFile(const QString& file)
{
    Watches& w = *m_watches;
    if (w.fd < 0)
        return false;
    const QByteArray native = FileName::toNative(file);
    struct stat info;
    // Only a file: a folder's watch is the folder watch's own.
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        unwatchFile();
        return false;
    }
    if (w.file >= 0 && info.st_dev == w.fileDevice && info.st_ino == w.fileInode)
        return true;
    unwatchFile();
    w.file = ::inotify_add_watch(w.fd, native.constData(),
                                 IN_ATTRIB | IN_MODIFY | IN_MOVE | IN_MOVE_SELF | IN_DELETE_SELF);
    w.fileDevice = info.st_dev;
    w.fileInode = info.st_ino;
    return w.file >= 0;
}

void PathWatcher::unwatchFile()
{
    Watches& w = *m_watches;
    if (w.file >= 0 && w.fd >= 0)
        ::inotify_rm_watch(w.fd, w.file);
    w.file = -1;
}

bool PathWatcher::watchingFolder() const
{
    return m_watches->folder >= 0;
}

bool PathWatcher::watchingFile() const
{
    return m_watches->file >= 0;
}

#else

#include <QFileInfo>
#include <QFileSystemWatcher>

struct PathWatcher::Watches
{
    QFileSystemWatcher watcher;
    QString folder;
    QString file;
};

PathWatcher::PathWatcher(QObject* parent) : QObject(parent), m_watches(std::make_unique<Watches>())
{
    connect(&m_watches->watcher, &QFileSystemWatcher::directoryChanged, this,
            &PathWatcher::changed);
    connect(&m_watches->watcher, &QFileSystemWatcher::fileChanged, this, &PathWatcher::changed);
}

PathWatcher::~PathWatcher() = default;

bool PathWatcher::watchFolder(const QString& folder)
{
    Watches& w = *m_watches;
    if (!w.folder.isEmpty())
        w.watcher.removePath(w.folder);
    w.folder = folder;
    return w.watcher.addPath(folder);
}

bool PathWatcher::watchFile(const QString& file)
{
    Watches& w = *m_watches;
    if (w.file == file && w.watcher.files().contains(file))
        return true;
    unwatchFile();
    if (!QFileInfo(file).isFile())
        return false;
    w.file = file;
    return w.watcher.addPath(file);
}

void PathWatcher::unwatchFile()
{
    Watches& w = *m_watches;
    if (!w.file.isEmpty())
        w.watcher.removePath(w.file);
    w.file.clear();
}

bool PathWatcher::watchingFolder() const
{
    return m_watches->watcher.directories().contains(m_watches->folder);
}

bool PathWatcher::watchingFile() const
{
    return m_watches->watcher.files().contains(m_watches->file);
}

#endif
