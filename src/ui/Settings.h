#pragma once

#include <QString>

// The program's fixed settings, all in one place: the advertisement addresses of the main and
// help windows, the details quoted in the help text and the limits of the link test run.
namespace Settings {

inline QString casinoAddress() { return QStringLiteral("http://casino.example.com/"); }
inline QString egoldAddress() { return QStringLiteral("http://e-gold.example.com/about.html"); }

inline QString programTitle() { return QStringLiteral("Zelmora 05"); }

// ---- link test run
// How long a fetch may go without receiving a byte before it counts as failed.
inline constexpr int testRunTimeoutMs = 20'000;
// A body is read at most this far; the page then counts as arrived. Keeps a link to a huge or
// endless download from holding the run.
inline constexpr qint64 testRunByteCap = 16 * 1024 * 1024;
// Fetches in flight at once, overall and towards one host.
inline constexpr int testRunParallel = 16;
inline constexpr int testRunPerHost = 4;
inline QByteArray testRunUserAgent() { return QByteArrayLiteral("Zelmora05/0.5 (link test)"); }
// ---- end of link test run

} // namespace Settings
