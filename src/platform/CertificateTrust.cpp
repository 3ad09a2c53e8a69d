#include "platform/CertificateTrust.h"

namespace CertificateTrust {

bool extraAuthoritiesAddToTheSystems()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

QString extraAuthoritiesHelp()
{
    return extraAuthoritiesAddToTheSystems()
               ? QStringLiteral("certificate authorities (PEM) to trust as well as\n"
                                "the system's")
               : QStringLiteral("certificate authorities (PEM) to trust instead\n"
                                "of the Windows certificate store");
}

} // namespace CertificateTrust
