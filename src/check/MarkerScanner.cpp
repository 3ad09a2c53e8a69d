#include "check/MarkerScanner.h"

#include <algorithm>

bool MarkerScanner::feed(QByteArrayView piece)
{
    if (m_found)
        return true;
    const qsizetype keep = marker().size() - 1;
    // A marker that begins in the kept tail ends within the piece's first bytes.
    QByteArray joint = m_tail;
    joint += piece.first(std::min(keep, piece.size()));
    if (joint.contains(marker()) || piece.contains(marker())) {
        m_found = true;
        m_tail.clear();
        return true;
    }
    if (piece.size() >= keep) {
        m_tail = piece.last(keep).toByteArray();
    } else {
        m_tail += piece;
        m_tail = m_tail.right(keep);
    }
    return false;
}
