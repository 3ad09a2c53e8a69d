#include "platform/CertificateTrust.h"

#ifdef Q_OS_WIN

#include <QSet>

#include <windows.h>

#include <wincrypt.h>

namespace CertificateTrust {

namespace {

// Whether the store lets the certificate vouch for servers: Windows may keep a root and
// restrict it to other uses (a property of the certificate in the store, not in its bytes).
bool trustedForServers(PCCERT_CONTEXT certificate)
{
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(certificate, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, nullptr,
                                 &size))
        return true; // no such property: every use
    QByteArray buffer(qsizetype(size), Qt::Uninitialized);
    auto* usage = reinterpret_cast<PCERT_ENHKEY_USAGE>(buffer.data());
    if (!CertGetEnhancedKeyUsage(certificate, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, usage, &size))
        return true;
    // None named: every use, or (marked so by the store) none.
    if (usage->cUsageIdentifier == 0)
        return GetLastError() == DWORD(CRYPT_E_NOT_FOUND);
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
        if (qstrcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0)
            return true;
    }
    return false;
}

QByteArray pemOf(const QByteArray& der)
{
    const QByteArray base64 = der.toBase64();
    QByteArray pem = "-----BEGIN CERTIFICATE-----\n";
    for (qsizetype at = 0; at < base64.size(); at += 64)
        pem += base64.mid(at, 64) + '\n';
    return pem + "-----END CERTIFICATE-----\n";
}

} // namespace

QByteArray systemAuthorities()
{
    QByteArray pem;
    QSet<QByteArray> seen;
    // The user's stores show the machine's, and those that policy adds, as well.
    for (const wchar_t* name : {L"ROOT", L"AuthRoot"}) {
        const HCERTSTORE store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                          CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG |
                              CERT_STORE_READONLY_FLAG,
                          name);
        if (!store)
            continue;
        PCCERT_CONTEXT certificate = nullptr;
        while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
            const QByteArray der(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                 qsizetype(certificate->cbCertEncoded));
            if (seen.contains(der) || !trustedForServers(certificate))
                continue;
            seen.insert(der);
            pem += pemOf(der);
        }
        CertCloseStore(store, 0);
    }
    return pem;
}

QString extraAuthoritiesHelp()
{
    return QStringLiteral("certificate authorities (PEM) to trust as well as\n"
                          "the Windows certificate store's");
}

} // namespace CertificateTrust

#else

namespace CertificateTrust {

QByteArray systemAuthorities()
{
    return QByteArray();
}

QString extraAuthoritiesHelp()
{
    return QStringLiteral("certificate authorities (PEM) to trust as well as\n"
                          "the system's");
}

} // namespace CertificateTrust

#endif
