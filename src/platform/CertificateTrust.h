#pragma once

#include <QByteArray>
#include <QString>

// How certificate authorities given for a run join the system's own trust, which differs with
// the TLS library the fetch is built on. Either way they are trusted as well as the system's
// store, never instead of it.
namespace CertificateTrust {

// The authorities of the system's store, as PEM, where curl verifies a server against given
// authorities alone: on Schannel, the roots that the Windows certificate store trusts for
// servers now (the user's and the machine's, third parties' included), read anew at each
// call (the fetches of a run read it once). Empty where curl joins given authorities to the
// system's store by itself (OpenSSL, which keeps reading its bundle or folder).
QByteArray systemAuthorities();

// The help's words for zlmr --cacert, in lines of at most 49 characters.
QString extraAuthoritiesHelp();

} // namespace CertificateTrust
