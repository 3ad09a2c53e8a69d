#pragma once

#include "Result.h"

#include <QString>

// The folder that holds the catalogues, without a trailing separator, and the program's own
// folder beside the user's files.
class ProgramDirectory
{
public:
    virtual ~ProgramDirectory() = default;
    virtual QString path() const = 0;
    // Where a save that writes into a catalogue in place keeps the catalogue's old content when
    // the catalogue's own folder takes no new file (see SaveCopy); made when first needed.
    virtual QString statePath() const = 0;
    // Where the history of the links lies: beside the catalogues, unless the program is
    // installed.
    virtual QString historyFolder() const { return path(); }
    // Makes the folder ready before the first catalogue is read; the text for the user when it
    // cannot be made or filled.
    virtual Result<void> prepare() { return {}; }
};

// Where this program keeps its catalogues on the desktop. A portable copy (any folder holding
// the executable) keeps them beside the executable, where users swap them by copying files.
// An installed program, whose executable's folder has a sibling share/zelmora05/catalogues
// with the default catalogues, keeps them in the per-user folder dataHome()/zelmora05
// ($XDG_DATA_HOME/zelmora05; on Windows %APPDATA%\zelmora05): prepare() makes it and copies
// in each default catalogue it lacks, never over one it has. On Windows a portable copy in a
// folder it may not write (under Program Files, say) does the same, with the catalogues
// beside the executable as its defaults. Either way its state folder is
// stateHome()/zelmora05.
// The history of the links is kept in the state folder by a program that keeps its catalogues
// in the per-user folder, and beside the catalogues by a portable copy, so that it travels
// with them.
class QtProgramDirectory final : public ProgramDirectory
{
public:
    // The running executable's folder, and this user's data and state folders.
    QtProgramDirectory();
    // fallBack: a portable copy in a folder it cannot write keeps its catalogues in the
    // per-user folder instead.
    QtProgramDirectory(const QString& executableFolder, const QString& dataHome,
                       const QString& stateHome, bool fallBack = false);

    QString path() const override;
    QString statePath() const override { return m_state; }
    QString historyFolder() const override { return isInstalled() ? m_state : m_path; }
    Result<void> prepare() override;

    // Whether the catalogues live in the per-user folder, seeded from defaultsFolder().
    bool isInstalled() const { return !m_defaults.isEmpty(); }
    // An installed program's default catalogues, or the folder of a portable copy that fell
    // back; empty for a portable copy used where it is.
    QString defaultsFolder() const { return m_defaults; }

    // $XDG_DATA_HOME when it names an absolute path, otherwise ~/.local/share; on Windows the
    // user's roaming application data (%APPDATA%).
    static QString dataHome();
    // $XDG_STATE_HOME when it names an absolute path, otherwise ~/.local/state; on Windows the
    // user's local application data (%LOCALAPPDATA%), which stays on the machine.
    static QString stateHome();
    // Whether a portable copy falls back to the per-user folder here: on Windows.
    static bool portableFallsBack();

private:
    QString m_path;
    QString m_defaults;
    QString m_state;
};

// Folders given by the caller (tests and benchmarks point the program at scratch folders).
class FixedProgramDirectory final : public ProgramDirectory
{
public:
    FixedProgramDirectory(QString path, QString statePath)
        : m_path(std::move(path)), m_state(std::move(statePath))
    {
    }
    QString path() const override { return m_path; }
    QString statePath() const override { return m_state; }

private:
    QString m_path;
    QString m_state;
};
