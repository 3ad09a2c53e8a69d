#include "platform/CertificateStore.h"

#include "platform/CertificateTrust.h"
#include "platform/FetchLog.h"
#include "platform/OpenSslStore.h"

#include <QFile>

namespace {

struct SystemPaths
{
    QByteArray bundle;
    QByteArray folder;
};

const SystemPaths& systemPaths()
{
    static const SystemPaths paths = [] {
        SystemPaths found;
        if (CURL* easy = curl_easy_init()) {
            char* path = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &path) == CURLE_OK && path)
                found.bundle = path;
            path = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &path) == CURLE_OK && path)
                found.folder = path;
            curl_easy_cleanup(easy);
        }
        return found;
    }();
    return paths;
}

} // namespace

CertificateStore::CertificateStore() = default;

CertificateStore::~CertificateStore() = default;

bool CertificateStore::shared()
{
    static const bool usable = OpenSslStore::usable();
    return usable;
}

const QByteArray& CertificateStore::systemBundle()
{
    return systemPaths().bundle;
}

const QByteArray& CertificateStore::systemFolder()
{
    return systemPaths().folder;
}

void CertificateStore::trust(EasyOptions& easy, const QString& caFile)
{
    if (shared()) {
        Read& read = readFor(caFile);
        // curl reads nothing itself: the store it is handed holds it all.
        easy.set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        easy.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        easy.set(CURLOPT_SSL_CTX_FUNCTION, &OpenSslStore::onSslContext);
        easy.set(CURLOPT_SSL_CTX_DATA, OpenSslStore::contextData(read.store));
        return;
    }
    if (caFile.isEmpty())
        return;
    // curl reads the file beside the system's folder where it has one; the bundle and the
    // file as one otherwise (it takes one file only).
    const QByteArray file = QFile::encodeName(caFile);
    if (!systemFolder().isEmpty()) {
        easy.set(CURLOPT_CAINFO, file.constData());
        easy.set(CURLOPT_CAPATH, systemFolder().constData());
        return;
    }
    Read& read = readFor(caFile);
    // A file that cannot be read fails the fetch, as curl fails it where it reads the file
    // itself: never the system's store alone in its place.
    if (!read.unreadable.isEmpty()) {
        easy.set(CURLOPT_CAINFO, file.constData());
        return;
    }
    curl_blob blob{read.pem.data(), std::size_t(read.pem.size()), CURL_BLOB_NOCOPY};
    easy.set(CURLOPT_CAINFO_BLOB, &blob);
}

Result<void> CertificateStore::state(const QString& caFile) const
{
    const auto found = m_read.find(caFile);
    if (found != m_read.end() && !found->second.unreadable.isEmpty())
        return Unexpected{found->second.unreadable};
    if (found == m_read.end() || !found->second.store)
        return {};
    return OpenSslStore::state(*found->second.store);
}

void CertificateStore::clear()
{
    m_read.clear();
    m_systemAuthorities.reset();
}

CertificateStore::Read& CertificateStore::readFor(const QString& caFile)
{
    const auto found = m_read.find(caFile);
    if (found != m_read.end())
        return found->second;
    Read& read = m_read[caFile];
    const QByteArray extra = QFile::encodeName(caFile);
    if (!shared()) {
        // Where curl takes the given authorities alone (Schannel), the system's own go with
        // them, read once for the run as well.
        if (!m_systemAuthorities)
            m_systemAuthorities = CertificateTrust::systemAuthorities();
        read.pem = *m_systemAuthorities;
        QFile bundle(QFile::decodeName(systemBundle()));
        if (!bundle.fileName().isEmpty() && bundle.open(QIODevice::ReadOnly))
            read.pem += bundle.readAll() + '\n';
        QFile file(caFile);
        if (file.open(QIODevice::ReadOnly))
            read.pem += file.readAll();
        else
            read.unreadable = QStringLiteral("error setting certificate file: %1").arg(caFile);
        return read;
    }
    QString from = QString::fromLocal8Bit(systemBundle());
    if (!systemFolder().isEmpty())
        from += (from.isEmpty() ? QString() : QStringLiteral(", ")) +
                QString::fromLocal8Bit(systemFolder());
    if (!extra.isEmpty())
        from += QStringLiteral(" and ") + caFile;
    read.store = OpenSslStore::make(
        systemBundle(), systemFolder(), extra,
        [from](int count, const QString& problem, qint64 nanoseconds) {
            if (lcFetch().isDebugEnabled())
                FetchLog::note(
                    QStringLiteral("certificate store read for the run: %1 authorities from %2, "
                                   "%3 ms%4")
                        .arg(count)
                        .arg(from)
                        .arg(double(nanoseconds) / 1e6, 0, 'f', 1)
                        .arg(problem.isEmpty() ? QString() : QStringLiteral("; ") + problem));
        });
    return read;
}
