#pragma once

#include <QByteArray>
#include <QString>

// A certificate authority put among the roots that the system's own certificate store trusts,
// for as long as this lives: on Windows, the user's store of trusted roots. Only in a Wine
// prefix, which the tests have to themselves: on a system of its own the test would change
// what the machine trusts. Elsewhere added() is false, and why() says why.
class TrustedRoot
{
public:
    explicit TrustedRoot(const QByteArray& pem);
    ~TrustedRoot();
    TrustedRoot(const TrustedRoot&) = delete;
    TrustedRoot& operator=(const TrustedRoot&) = delete;

    bool added() const { return m_added; }
    const QString& why() const { return m_why; }

private:
    QByteArray m_der;
    bool m_added = false;
    // Whether it goes again at the end; only the Windows side adds anything.
    [[maybe_unused]] bool m_remove = false;
    QString m_why;
};
