#pragma once

#include <QString>

// The folder that holds the program and its catalogues, without a trailing separator.
class ProgramDirectory
{
public:
    virtual ~ProgramDirectory() = default;
    virtual QString path() const = 0;
};

// The executable's own folder.
class QtProgramDirectory final : public ProgramDirectory
{
public:
    QString path() const override;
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
