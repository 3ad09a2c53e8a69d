// The system's store here is the bundle and folder of files curl was built to read, root's to
// change: a test that needs an authority there sets up a copy of its own.
#include "support/TrustedRoot.h"

TrustedRoot::TrustedRoot(const QByteArray&)
{
    m_why = QStringLiteral("no store of trusted roots that a test may add to here");
}

TrustedRoot::~TrustedRoot() = default;
