#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <filesystem>

// File names and paths as the program holds them, and as the user reads them. The system names
// a file by its bytes: UTF-8 for the names made here, but anything at all for a file copied
// from another disk (Windows-1251 for most catalogues that come from Windows). A path holds the
// UTF-8 of its bytes as text and every other byte as a character of its own, one no text
// holds (the lone surrogate U+DC80 plus the byte), so that a file listed by its bytes is opened,
// saved and followed by the very same bytes.
namespace FileName {

// The path the system names by bytes.
QString fromNative(QByteArrayView bytes);
// Its bytes again: fromNative's exact inverse, and UTF-8 for a path that came from elsewhere.
QByteArray toNative(QStringView path);

// The path as the standard library's file calls take it: its bytes (toNative()) where the
// system names files by bytes; on Windows, where it names them in UTF-16, the text's own code
// units, so that no name goes through the ANSI code page (which lacks most characters: a
// Cyrillic user's folder there would be named by question marks).
std::filesystem::path systemPath(QStringView path);

// The program's arguments (argv without the program's name) by their bytes, as fromNative()
// reads them; on Windows, where arguments are text, as the text of the command line (the bytes
// of argv there are the ANSI code page's, which lacks most characters).
QStringList arguments(int argc, char* argv[]);

// The path as the user reads it: each part of it between slashes that is not UTF-8 read as
// Windows-1251, the code page such names come from.
QString shown(QStringView path);

} // namespace FileName
