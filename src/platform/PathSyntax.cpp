#include "platform/PathSyntax.h"

namespace PathSyntax {

bool hasUnixFolder(QStringView argument)
{
    return argument.contains(u'/');
}

bool hasWindowsFolder(QStringView argument)
{
    if (argument.contains(u'/') || argument.contains(u'\\'))
        return true;
    // A drive, with or without a folder after it: "Z:" alone is that drive's current folder.
    return argument.size() >= 2 && argument[1] == u':' && argument[0].isLetter() &&
           argument[0].unicode() < 128;
}

bool hasFolder(QStringView argument)
{
#ifdef Q_OS_WIN
    return hasWindowsFolder(argument);
#else
    return hasUnixFolder(argument);
#endif
}

} // namespace PathSyntax
