#pragma once

#include "Result.h"
#include "platform/EasyOptions.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace OpenSslStore {
class Store;
}

// The certificate authorities the fetches trust: the system's store as curl was built to find
// it (a bundle, a folder or both), and a file of extra ones where a fetch names it. Left to
// itself, curl reads and parses the whole system bundle again for every new TLS connection,
// on the thread of the event loop. Where curl runs on the OpenSSL this program was built with,
// the store is read here once, when the first TLS connection needs it, and every connection is
// handed that one copy; it is read anew once the connections of the run are closed. Elsewhere
// (another TLS library, such as Schannel, which asks the system itself) curl keeps to its
// own way, but for a file of extra authorities: Schannel then trusts the given ones alone, and
// the Windows store's roots, read once for the run, are given with them.
class CertificateStore
{
public:
    CertificateStore();
    ~CertificateStore();
    CertificateStore(const CertificateStore&) = delete;
    CertificateStore& operator=(const CertificateStore&) = delete;

    // Whether connections share a store read once.
    static bool shared();

    // Sets up a handle to trust the system's store and caFile (empty: the system's alone).
    // What the handle is given stays valid until clear().
    void trust(EasyOptions& easy, const QString& caFile);
    // Why the store read for caFile is not whole, in curl's words ("error setting certificate
    // file: /etc/ssl/certs/ca-certificates.crt"); nothing when it is, or was not read here.
    Result<void> state(const QString& caFile) const;
    // Forgets what was read; only once no handle is set up with it any more.
    void clear();

    // The system's bundle and folder as curl was built to use them; empty where it has none.
    static const QByteArray& systemBundle();
    static const QByteArray& systemFolder();

private:
    struct Read
    {
        std::shared_ptr<OpenSslStore::Store> store;
        // Where curl reads the authorities itself: the bundle and the extra file as one.
        QByteArray pem;
        // Why the extra file could not be read for that blob, in curl's words.
        QString unreadable;
    };
    Read& readFor(const QString& caFile);

    std::map<QString, Read> m_read;
    // The system store's own authorities where curl is given them with the extra file (see
    // CertificateTrust), read once for the run.
    std::optional<QByteArray> m_systemAuthorities;
};
