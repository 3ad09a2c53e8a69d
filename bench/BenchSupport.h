#pragma once

// What the benchmark programs share: medians, writing a catalogue into a scratch program
// folder, and the real desktop services pointed at that folder.
#include "platform/Services.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

namespace Bench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline Services servicesIn(const QString& folder)
{
    Services services = Services::qt();
    services.programDirectory = std::make_unique<FixedProgramDirectory>(folder);
    return services;
}

} // namespace Bench
