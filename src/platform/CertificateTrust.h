#pragma once

#include <QString>

// How certificate authorities given for a run join the system's own trust, which differs with
// the TLS library the fetch is built on.
namespace CertificateTrust {

// Whether they are trusted besides the system's store (OpenSSL), or instead of it (Schannel
// on Windows, where curl verifies against the given authorities alone).
bool extraAuthoritiesAddToTheSystems();

// The help's words for zlmr --cacert, in lines of at most 49 characters.
QString extraAuthoritiesHelp();

} // namespace CertificateTrust
