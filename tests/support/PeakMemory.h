#pragma once

#include <QByteArray>
#include <QtGlobal>

// The resident memory of this process as /proc tells it, for tests that bound what a piece of
// work takes.
namespace PeakMemory {

// A figure of /proc/self/status such as VmRSS (now) or VmHWM (the peak), in KiB; -1 where
// /proc is missing.
qint64 statusKiB(const QByteArray& key);

// Starts the peak (VmHWM) afresh from the memory in use now.
bool reset();

} // namespace PeakMemory
