#include "support/TrustedRoot.h"

#include "support/Wine.h"

#include <windows.h>

#include <wincrypt.h>

namespace {

HCERTSTORE userRoots()
{
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER,
                         L"ROOT");
}

} // namespace

// The registry's part of the store alone, closed after each change: the change is then where
// the next reader of the whole store finds it.
TrustedRoot::TrustedRoot(const QByteArray& pem)
{
    if (!underWine()) {
        m_why = QStringLiteral("the roots a Windows machine trusts are not a test's to change "
                               "(under Wine, in the tests' own prefix, they are)");
        return;
    }
    const qsizetype begin = pem.indexOf("-----BEGIN CERTIFICATE-----");
    const qsizetype end = pem.indexOf("-----END CERTIFICATE-----");
    if (begin >= 0 && end > begin)
        m_der = QByteArray::fromBase64(pem.mid(begin + 27, end - begin - 27));
    const HCERTSTORE store = userRoots();
    if (!store) {
        m_why = QStringLiteral("the user's store of trusted roots does not open: error %1")
                    .arg(GetLastError());
        return;
    }
    if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE*>(m_der.constData()),
                                         DWORD(m_der.size()), CERT_STORE_ADD_NEW, nullptr))
        m_added = m_remove = true;
    // Left there by a test that was cut short: there it stays.
    else if (GetLastError() == DWORD(CRYPT_E_EXISTS))
        m_added = true;
    else
        m_why = QStringLiteral("the certificate does not go into the user's store of trusted "
                               "roots: error %1")
                    .arg(GetLastError());
    CertCloseStore(store, 0);
}

TrustedRoot::~TrustedRoot()
{
    if (!m_remove)
        return;
    const HCERTSTORE store = userRoots();
    if (!store)
        return;
    PCCERT_CONTEXT added = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(m_der.constData()), DWORD(m_der.size()));
    PCCERT_CONTEXT found = added ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                              CERT_FIND_EXISTING, added, nullptr)
                                 : nullptr;
    // Deleting frees the context found too.
    if (found)
        CertDeleteCertificateFromStore(found);
    if (added)
        CertFreeCertificateContext(added);
    CertCloseStore(store, 0);
}
