#pragma once

#include <QString>

// Making written files durable: the data of a file, and the folder entry a rename changed,
// reach the disk before a save reports success.
namespace Disk {

// The error text when the data of the open file (its native handle) could not be synced.
QString syncFile(int handle);
// The same for a folder, after a file in it was renamed over another.
QString syncFolder(const QString& path);

} // namespace Disk
