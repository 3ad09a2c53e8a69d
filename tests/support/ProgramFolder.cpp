#include "support/ProgramFolder.h"

#include "catalogue/CatalogueFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

ProgramFolder::ProgramFolder()
{
    if (!m_dir.isValid() || !m_state.isValid())
        qFatal("cannot create a scratch folder");
}

QString ProgramFolder::filePath(const QString& name) const
{
    return m_dir.filePath(name);
}

void ProgramFolder::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
}

QByteArray ProgramFolder::read(const QString& name) const
{
    QFile file(filePath(name));
    // A missing file reads as empty, just as an empty file does; exists() tells them apart.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool ProgramFolder::exists(const QString& name) const
{
    return QFileInfo::exists(filePath(name));
}

Services ProgramFolder::services()
{
    Services services = Services::qt();
    services.programDirectory = std::make_unique<FixedProgramDirectory>(path(), statePath());
    auto shellOpen = std::make_unique<RecordingShellOpen>();
    shell = shellOpen.get();
    services.shellOpen = std::move(shellOpen);
    auto state = std::make_unique<FixedConnectionState>();
    connection = state.get();
    services.connectionState = std::move(state);
    return services;
}

QByteArray catalogueBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += CatalogueFormat::encode(line) + "\r\n";
    return bytes;
}
