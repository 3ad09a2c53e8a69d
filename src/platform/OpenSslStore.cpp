#include "platform/OpenSslStore.h"

#ifdef ZELMORA_OPENSSL

#include <QByteArrayList>

#include <QElapsedTimer>

#include <optional>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace OpenSslStore {

class Store
{
public:
    Store(const QByteArray& bundle, const QByteArray& folder, const QByteArray& extra, Told told)
        : m_bundle(bundle), m_folder(folder), m_extra(extra), m_told(std::move(told))
    {
    }
    ~Store() { X509_STORE_free(m_x509); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The store, read the first time it is asked for; why not, when it could not be read
    // whole: connections then fail as curl's own would.
    const Result<X509_STORE*>& x509()
    {
        if (!m_read)
            m_read = read();
        return *m_read;
    }
    Result<void> state() const
    {
        if (m_read && !*m_read)
            return Unexpected{m_read->error()};
        return {};
    }

private:
    Result<X509_STORE*> read();
    Result<void> load();

    QByteArray m_bundle;
    QByteArray m_folder;
    QByteArray m_extra;
    Told m_told;
    std::optional<Result<X509_STORE*>> m_read;
    // Owned, whether it was read whole or not.
    X509_STORE* m_x509 = nullptr;
};

Result<X509_STORE*> Store::read()
{
    QElapsedTimer clock;
    clock.start();
    const Result<void> loaded = load();
    // What OpenSSL could not read is no concern of the next connection's.
    ERR_clear_error();
    if (m_told)
        m_told(m_x509 ? sk_X509_OBJECT_num(X509_STORE_get0_objects(m_x509)) : 0,
               loaded.error_or(QString()), clock.nsecsElapsed());
    if (!loaded)
        return Unexpected{loaded.error()};
    return m_x509;
}

Result<void> Store::load()
{
    m_x509 = X509_STORE_new();
    if (!m_x509)
        return Unexpected{QStringLiteral("no certificate store: out of memory")};
    // As curl sets up a store of its own.
    X509_STORE_set_flags(m_x509, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    for (const QByteArray& file : {m_bundle, m_extra}) {
        if (!file.isEmpty() && X509_STORE_load_locations(m_x509, file.constData(), nullptr) != 1)
            return Unexpected{QLatin1String("error setting certificate file: ") +
                              QString::fromLocal8Bit(file)};
    }
    // The folder is looked in for an authority a connection names, and what is found there
    // is kept in the store.
    if (!m_folder.isEmpty() &&
        X509_STORE_load_locations(m_x509, nullptr, m_folder.constData()) != 1)
        return Unexpected{QLatin1String("error setting certificate path: ") +
                          QString::fromLocal8Bit(m_folder)};
    return {};
}

bool usable()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !info->ssl_version)
        return false;
    // "OpenSSL/3.0.11" when it is the backend in use; a curl built with several names the
    // others in brackets, and LibreSSL or BoringSSL by their own names.
    const QByteArray version(info->ssl_version);
    if (!version.startsWith("OpenSSL/"))
        return false;
    bool number = false;
    const unsigned long major = version.mid(8).split('.').value(0).toULong(&number);
    // A store is handed across as a pointer: both must be the same library.
    return number && major == (OpenSSL_version_num() >> 28) &&
           major == (OPENSSL_VERSION_NUMBER >> 28);
}

std::shared_ptr<Store> make(const QByteArray& bundle, const QByteArray& folder,
                            const QByteArray& extra, Told told)
{
    return std::make_shared<Store>(bundle, folder, extra, std::move(told));
}

Result<void> state(const Store& store)
{
    return store.state();
}

CURLcode onSslContext(CURL*, void* context, void* data)
{
    auto* store = static_cast<Store*>(data);
    if (!store || !store->x509())
        return CURLE_SSL_CACERT_BADFILE;
    // The context holds a reference of its own: the store outlives a run's end while a
    // connection still uses it.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), *store->x509());
    return CURLE_OK;
}

void* contextData(const std::shared_ptr<Store>& store)
{
    return store.get();
}

} // namespace OpenSslStore

#else

namespace OpenSslStore {

class Store
{
};

bool usable()
{
    return false;
}

std::shared_ptr<Store> make(const QByteArray&, const QByteArray&, const QByteArray&, Told)
{
    return nullptr;
}

Result<void> state(const Store&)
{
    return Unexpected{QStringLiteral("built without OpenSSL")};
}

CURLcode onSslContext(CURL*, void*, void*)
{
    return CURLE_NOT_BUILT_IN;
}

void* contextData(const std::shared_ptr<Store>&)
{
    return nullptr;
}

} // namespace OpenSslStore

#endif
