#pragma once

#include <QString>

class QWidget;

// A modal file-open dialog; yields the chosen file's full path, or an empty string when the
// user cancels.
class FileOpenDialog
{
public:
    virtual ~FileOpenDialog() = default;
    virtual QString getOpenFileName(QWidget* parent, const QString& directory,
                                    const QString& filter) = 0;
};

class QtFileOpenDialog final : public FileOpenDialog
{
public:
    QString getOpenFileName(QWidget* parent, const QString& directory,
                            const QString& filter) override;
};
