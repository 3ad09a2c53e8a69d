#pragma once

#include <QString>

// Why a source of entries (a bookmark file, XBEL, a list) cannot be read, and the 1-based line
// it concerns (0: the source as a whole).
struct SourceError
{
    QString text;
    int line = 0;
};
