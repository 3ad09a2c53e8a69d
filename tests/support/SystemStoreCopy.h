#pragma once

#include "Result.h"
#include "support/ScratchDisk.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

// The system's certificate store as the fetch finds it, with more authorities in it: a copy of
// the folder that holds curl's bundle and of curl's folder (on Debian both /etc/ssl/certs,
// some 140 authorities), the authorities added to the bundle and to the folder, bound over the
// system's own in the mount namespace of the process's own that a ScratchDisk makes. A fetch
// that names no CA file, and every program the process starts, then trusts them as the
// system's, through the system's own paths. Needs the right to mount: ready() is false
// otherwise, and why() tells. The system's own store is back when it goes.
class SystemStoreCopy
{
public:
    explicit SystemStoreCopy(const QList<QSslCertificate>& added);
    ~SystemStoreCopy();
    SystemStoreCopy(const SystemStoreCopy&) = delete;
    SystemStoreCopy& operator=(const SystemStoreCopy&) = delete;

    bool ready() const { return m_ready; }
    const QString& why() const { return m_why; }

    // The copy holds the system's authorities and these, from now on; why not, when it could
    // not be written.
    Result<void> setAdded(const QList<QSslCertificate>& added);
    // The authorities in the bundle.
    int bundleCount() const;

private:
    // The copy's place of a path under the folder copied.
    QString inCopy(const QString& path) const;

    ScratchDisk m_disk;
    QString m_folder;
    QString m_bundle;
    QByteArray m_systemBundle;
    // The files written into the folder for the added authorities.
    QStringList m_addedFiles;
    QStringList m_bound;
    bool m_ready = false;
    QString m_why;
};
