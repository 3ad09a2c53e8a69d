#pragma once

#include "support/Recorders.h"
#include "ui/platform/Services.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A scratch program directory with catalogue files, and the services that point the program
// at it. The real clipboard, file dialog and message boxes are used; only the shell open and
// the connection state are substituted.
class ProgramFolder
{
public:
    ProgramFolder();

    QString path() const { return m_dir.path(); }
    // The program's state folder, apart from the catalogues.
    QString statePath() const { return m_state.path(); }
    QString filePath(const QString& name) const;
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    bool exists(const QString& name) const;

    // Fresh services for one window; shell and connectionState point at their recorders.
    Services services();

    RecordingShellOpen* shell = nullptr;
    FixedConnectionState* connection = nullptr;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_state;
};

// Catalogue bytes in the program's own form: each line in Windows-1251, ended by CR LF.
QByteArray catalogueBytes(const QStringList& lines);
