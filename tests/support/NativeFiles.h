#pragma once

#include <QByteArray>
#include <QList>

// Files named by bytes that need not be UTF-8 (a name in Windows-1251, as a file copied from a
// Windows disk has it), which Qt's own file classes cannot reach.
namespace NativeFiles {

// False when the file could not be made or written whole.
bool write(const QByteArray& path, const QByteArray& bytes);
// "(missing)" when the file cannot be read.
QByteArray read(const QByteArray& path);
// The names in folder, sorted bytewise, without "." and "..".
QList<QByteArray> names(const QByteArray& folder);

} // namespace NativeFiles
