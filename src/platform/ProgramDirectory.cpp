#include "platform/ProgramDirectory.h"

#include <QCoreApplication>

QString QtProgramDirectory::path() const
{
    return QCoreApplication::applicationDirPath();
}
