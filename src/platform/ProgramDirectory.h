#pragma once

#include <QString>

#include <optional>

// The folder that holds the catalogues, without a trailing separator.
class ProgramDirectory
{
public:
    virtual ~ProgramDirectory() = default;
    virtual QString path() const = 0;
    // Makes the folder ready before the first catalogue is read; the text for the user when it
    // cannot be made or filled.
    virtual std::optional<QString> prepare() { return std::nullopt; }
};

// Where this program keeps its catalogues on the desktop. A portable copy (any folder holding
// the executable) keeps them beside the executable, where users swap them by copying files.
// An installed program, whose executable's folder has a sibling share/zelmora05/catalogues
// with the default catalogues, keeps them in the per-user folder $XDG_DATA_HOME/zelmora05:
// prepare() makes it and copies in each default catalogue it lacks, never over one it has.
class QtProgramDirectory final : public ProgramDirectory
{
public:
    // The running executable's folder, and this user's data folder.
    QtProgramDirectory();
    QtProgramDirectory(const QString& executableFolder, const QString& dataHome);

    QString path() const override;
    std::optional<QString> prepare() override;

    bool isInstalled() const { return !m_defaults.isEmpty(); }
    // An installed program's default catalogues; empty for a portable copy.
    QString defaultsFolder() const { return m_defaults; }

    // $XDG_DATA_HOME when it names an absolute path, otherwise ~/.local/share.
    static QString dataHome();

private:
    QString m_path;
    QString m_defaults;
};

// A folder given by the caller (tests and benchmarks point the program at a scratch folder).
class FixedProgramDirectory final : public ProgramDirectory
{
public:
    explicit FixedProgramDirectory(QString path) : m_path(std::move(path)) {}
    QString path() const override { return m_path; }

private:
    QString m_path;
};
