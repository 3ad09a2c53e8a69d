#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <functional>
#include <memory>

// A certificate store of OpenSSL's own, read once and handed to every TLS connection curl
// opens, in place of the store curl would read anew for each. OpenSSL only: it is built where
// OpenSSL's headers were found, and used only where curl itself runs on that same OpenSSL.
namespace OpenSslStore {

// Whether curl runs on the OpenSSL this program was built with, so that a store made here is
// one curl's connections can take.
bool usable();

class Store;
// Called once a store was read, with the authorities it holds and why it is not whole (a file
// that could not be read, in curl's own words), empty when it is.
using Told = std::function<void(int count, const QString& problem, qint64 nanoseconds)>;
// A store of the bundle and the extra file, read whole, and of the folder, looked in for an
// authority a connection names; any of them may be empty. It is read when the first
// connection needs it: a run over http alone reads nothing.
std::shared_ptr<Store> make(const QByteArray& bundle, const QByteArray& folder,
                            const QByteArray& extra, Told told);
// Why the store is not whole, when it was read and is not; nothing before it was read.
Result<void> state(const Store& store);

// curl's CURLOPT_SSL_CTX_FUNCTION: the connection's context takes the store that
// CURLOPT_SSL_CTX_DATA points at, read now if it was not yet.
CURLcode onSslContext(CURL* easy, void* context, void* store);
// What CURLOPT_SSL_CTX_DATA is set to for the store.
void* contextData(const std::shared_ptr<Store>& store);

} // namespace OpenSslStore
