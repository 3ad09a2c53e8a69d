#pragma once

#include <QStringView>

// How a file named on the command line is told from a bare name: "work.zlmr" is a catalogue of
// the program folder, "dir/work.zlmr" a path as given. Windows writes paths with backslashes
// and drive letters as well ("dir\work.zlmr", "Z:\dir\work.zlmr", "Z:work.zlmr"); elsewhere a
// backslash is a character a file name may hold.
namespace PathSyntax {

// By the rules of the system the program runs on.
bool hasFolder(QStringView argument);

// The rules of each system, alike wherever they are asked.
bool hasUnixFolder(QStringView argument);
bool hasWindowsFolder(QStringView argument);

} // namespace PathSyntax
