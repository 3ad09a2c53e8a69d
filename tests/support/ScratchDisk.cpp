#include "support/ScratchDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sched.h>
#include <sys/mount.h>

ScratchDisk::ScratchDisk(const char* size) : m_path(m_scratch.filePath(QStringLiteral("disk")))
{
    if (!m_scratch.isValid() || !QDir().mkdir(m_path)) {
        m_why = QStringLiteral("no scratch folder");
        return;
    }
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
        m_why = errno == EPERM
                    ? QStringLiteral("a disk of the test's own is mounted with root's right to "
                                     "mount (CAP_SYS_ADMIN), which this user does not have")
                    : QStringLiteral("no mount namespace here: a disk of the test's own cannot "
                                     "be made");
        return;
    }
    const QByteArray options = QByteArrayLiteral("size=") + size;
    if (mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData())) {
        m_why = QStringLiteral("tmpfs cannot be mounted here");
        return;
    }
    m_mounted = true;
}

ScratchDisk::~ScratchDisk()
{
    // Detached, so that a file still open does not hold it, and done before m_scratch removes the
    // folder.
    if (m_mounted)
        umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

bool ScratchDisk::fill(qint64 room) const
{
    // The room is held by a file of its own while the rest fills up, then given back.
    QFile held(filePath(QStringLiteral("room")));
    if (room > 0 && (!held.open(QIODevice::WriteOnly) ||
                     held.write(QByteArray(room, 'r')) != room || !held.flush()))
        return false;
    held.close();
    QFile filler(filePath(QStringLiteral("filler")));
    // Unbuffered, so that a full disk shows at once as a short write.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    // The last page, byte by byte.
    while (filler.write("x", 1) == 1) {
    }
    filler.close();
    return room <= 0 || held.remove();
}

bool ScratchDisk::makeReadOnly() const
{
    return mount(nullptr, QFile::encodeName(m_path).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                 nullptr) == 0;
}
