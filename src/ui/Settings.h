#pragma once

#include <QString>

// The program's fixed settings, all in one place: the advertisement addresses of the main and
// help windows, the details quoted in the help text and the limits of the link test run.
namespace Settings {

inline QString casinoAddress() { return QStringLiteral("http://casino.example.com/"); }
inline QString egoldAddress() { return QStringLiteral("http://e-gold.example.com/about.html"); }

inline QString programTitle() { return QStringLiteral("Zelmora 05"); }

} // namespace Settings
