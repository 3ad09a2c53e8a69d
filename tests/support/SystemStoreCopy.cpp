#include "support/SystemStoreCopy.h"

#include "platform/CertificateStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <unistd.h>
#endif

#ifdef ZELMORA_OPENSSL
#include <openssl/x509.h>
#endif

namespace {

// The name OpenSSL looks an authority up by in a folder: the hash of its subject; empty where
// it cannot be told.
QString subjectHash(const QSslCertificate& certificate)
{
#ifdef ZELMORA_OPENSSL
    const QByteArray der = certificate.toDer();
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    X509* x509 = d2i_X509(nullptr, &bytes, long(der.size()));
    if (!x509)
        return QString();
    const unsigned long hash = X509_subject_name_hash(x509);
    X509_free(x509);
    return QStringLiteral("%1").arg(qulonglong(hash), 8, 16, QLatin1Char('0'));
#else
    Q_UNUSED(certificate);
    return QString();
#endif
}

} // namespace

SystemStoreCopy::SystemStoreCopy(const QList<QSslCertificate>& added) : m_disk("32m")
{
#ifdef Q_OS_LINUX
    if (!m_disk.mounted()) {
        m_why = m_disk.why();
        return;
    }
    m_folder = QFile::decodeName(CertificateStore::systemFolder());
    m_bundle = QFile::decodeName(CertificateStore::systemBundle());
    if (m_folder.isEmpty())
        m_folder = QFileInfo(m_bundle).path();
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir() ||
        (!m_bundle.isEmpty() && !m_bundle.startsWith(m_folder + u'/'))) {
        m_why = QStringLiteral("this curl's store is not one folder with its bundle in it");
        return;
    }
    QFile bundle(m_bundle);
    if (!m_bundle.isEmpty()) {
        if (!bundle.open(QIODevice::ReadOnly)) {
            m_why = QStringLiteral("cannot read %1").arg(m_bundle);
            return;
        }
        m_systemBundle = bundle.readAll();
    }
    // The folder as it is, its links as they are; what lies below it is not read for
    // authorities.
    const QFileInfoList entries =
        QDir(m_folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString copy = inCopy(entry.filePath());
        if (entry.isSymLink()) {
            char target[4096];
            const ssize_t length =
                ::readlink(QFile::encodeName(entry.filePath()).constData(), target, sizeof target);
            if (length <= 0 || std::size_t(length) >= sizeof target ||
                ::symlink(QByteArray(target, qsizetype(length)).constData(),
                          QFile::encodeName(copy).constData()) != 0) {
                m_why = QStringLiteral("cannot copy the link %1").arg(entry.filePath());
                return;
            }
        } else if (!QFile::copy(entry.filePath(), copy)) {
            m_why = QStringLiteral("cannot copy %1").arg(entry.filePath());
            return;
        }
    }
    if (const Result<void> written = setAdded(added); !written) {
        m_why = written.error();
        return;
    }
    if (mount(QFile::encodeName(m_disk.path()).constData(), QFile::encodeName(m_folder).constData(),
              nullptr, MS_BIND, nullptr) != 0) {
        m_why = QStringLiteral("cannot bind the copy over %1").arg(m_folder);
        return;
    }
    m_bound << m_folder;
    m_ready = true;
#else
    Q_UNUSED(added);
    m_why = QStringLiteral("no private mounts here");
#endif
}

SystemStoreCopy::~SystemStoreCopy()
{
#ifdef Q_OS_LINUX
    for (const QString& path : std::as_const(m_bound))
        umount2(QFile::encodeName(path).constData(), MNT_DETACH);
#endif
}

Result<void> SystemStoreCopy::setAdded(const QList<QSslCertificate>& added)
{
    for (const QString& file : std::as_const(m_addedFiles))
        QFile::remove(file);
    m_addedFiles.clear();
    QByteArray pems;
    for (qsizetype i = 0; i < added.size(); ++i) {
        const QByteArray pem = added[i].toPem();
        pems += pem;
        const QString file = m_disk.filePath(QStringLiteral("zelmora-test-%1.pem").arg(i));
        QFile written(file);
        if (!written.open(QIODevice::WriteOnly) || written.write(pem) != pem.size())
            return Unexpected{
                QStringLiteral("cannot write %1: %2").arg(file, written.errorString())};
        m_addedFiles << file;
        // Found by its hash as the system's own are, under the first free number.
        const QString hash = subjectHash(added[i]);
        if (hash.isEmpty())
            continue;
        int n = 0;
        while (QFileInfo::exists(m_disk.filePath(QStringLiteral("%1.%2").arg(hash).arg(n))))
            ++n;
        const QString link = m_disk.filePath(QStringLiteral("%1.%2").arg(hash).arg(n));
        if (!QFile::link(QFileInfo(file).fileName(), link))
            return Unexpected{QStringLiteral("cannot link %1 to %2").arg(link, file)};
        m_addedFiles << link;
    }
    if (m_bundle.isEmpty())
        return {};
    // Written over in place: the bound folder shows the change at once.
    QFile bundle(inCopy(m_bundle));
    const QByteArray bytes = m_systemBundle + pems;
    if (!bundle.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        bundle.write(bytes) != bytes.size() || !bundle.flush())
        return Unexpected{
            QStringLiteral("cannot write %1: %2").arg(bundle.fileName(), bundle.errorString())};
    return {};
}

int SystemStoreCopy::bundleCount() const
{
    QFile bundle(inCopy(m_bundle));
    if (m_bundle.isEmpty() || !bundle.open(QIODevice::ReadOnly))
        return 0;
    return int(bundle.readAll().count("-----BEGIN CERTIFICATE-----"));
}

QString SystemStoreCopy::inCopy(const QString& path) const
{
    return m_disk.path() + path.mid(m_folder.size());
}
