#pragma once

#include <QString>
#include <QTemporaryDir>

// A small disk of the test's own (tmpfs), mounted in a mount namespace of the process's own so
// that a full or read-only disk can be made without touching the machine's; programs the test
// starts see it too. Needs the right to mount: mounted() is false otherwise, and why() tells.
class ScratchDisk
{
public:
    explicit ScratchDisk(const char* size = "64k");
    ~ScratchDisk();
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& why() const { return m_why; }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + u'/' + name; }

    // Fills the disk with a file "filler" until about room bytes are left (whole pages).
    bool fill(qint64 room = 0) const;
    // Nothing on it can be written from now on.
    bool makeReadOnly() const;

private:
    QTemporaryDir m_scratch;
    QString m_path;
    bool m_mounted = false;
    QString m_why;
};
