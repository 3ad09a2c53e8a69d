#pragma once

#include "platform/PageFetch.h"

#include <QTest>

Q_DECLARE_METATYPE(CurlPageFetch::SocketWatching)

// For initTestCase_data(): a row for each way the fetch can watch its sockets on this platform,
// in the column "watching", so that every test runs once over each.
inline void addSocketWatchingRows()
{
    QTest::addColumn<CurlPageFetch::SocketWatching>("watching");
    for (const auto& [watching, name] : CurlPageFetch::socketWatchings())
        QTest::newRow(name) << watching;
}
