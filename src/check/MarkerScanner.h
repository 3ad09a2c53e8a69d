#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Looks for the error marker "<TITLE>ERROR" (exact case) in a body that arrives piece by
// piece. Between pieces it keeps only the bytes a marker split across them can need, so the
// body itself is never held.
class MarkerScanner
{
public:
    static QByteArrayView marker() { return "<TITLE>ERROR"; }

    // Looks at the next piece; true once the marker has been seen.
    bool feed(QByteArrayView piece);
    bool found() const { return m_found; }

private:
    QByteArray m_tail;
    bool m_found = false;
};
