// Windows has no disk that a process can mount for itself: mounted() is false, and the tests
// that need a full or read-only disk skip.
#include "support/ScratchDisk.h"

ScratchDisk::ScratchDisk(const char*) : m_path(m_scratch.filePath(QStringLiteral("disk")))
{
    m_why = QStringLiteral("no disk of a test's own on Windows");
}

ScratchDisk::~ScratchDisk() = default;

bool ScratchDisk::fill(qint64) const
{
    return false;
}

bool ScratchDisk::makeReadOnly() const
{
    return false;
}
