#pragma once

#include "platform/ConnectionState.h"
#include "ui/platform/ShellOpen.h"

#include <QList>
#include <QUrl>

// Stands in for the browser and mail program: remembers what would have been opened.
class RecordingShellOpen final : public ShellOpen
{
public:
    void open(const QUrl& url) override { opened.append(url); }
    QList<QUrl> opened;
};

// The connection state, set by the test.
class FixedConnectionState final : public ConnectionState
{
public:
    bool isOnline() override { return online; }
    bool online = true;
};
