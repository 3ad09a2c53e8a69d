#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The program's fixed settings, all in one place: the advertisement addresses of the main and
// help windows, the details quoted in the help text and the limits of the link test run.
namespace Settings {

inline QString casinoAddress()
{
    return QStringLiteral("http://casino.example.com/");
}
inline QString egoldAddress()
{
    return QStringLiteral("http://e-gold.example.com/about.html");
}

inline QString programTitle()
{
    return QStringLiteral("Zelmora 05");
}

// The catalogues the window opens by itself: the sites at start and by Sites, the mail
// addresses by Mails.
inline QString siteCatalogue()
{
    return QStringLiteral("link.zlmr");
}
inline QString mailCatalogue()
{
    return QStringLiteral("mail.zlmr");
}

// ---- link test run
// How long a fetch may go without receiving a byte before it counts as failed.
inline constexpr int testRunTimeoutMs = 20'000;
// However slowly a page trickles in, its fetch ends after this long.
inline constexpr int testRunDeadlineMs = 60'000;
// A body is read at most this far; the page then counts as arrived. Keeps a link to a huge or
// endless download from holding the run.
inline constexpr qint64 testRunByteCap = 16 * 1024 * 1024;
// Fetches in flight at once, overall and towards one host: as many as a run over many hosts
// can use (other link checkers take 100 or 128 at a time; 160 are the streams of ten HTTP/2
// hosts at once), without crowding any one of them. A host that answers HTTP/1 gets a connection
// for each of its fetches in flight, at most testRunPerHost; one that answers HTTP/2 carries its
// fetches as streams of one connection, at most testRunStreamsPerHost at a time.
inline constexpr int testRunParallel = 160;
inline constexpr int testRunPerHost = 4;
inline constexpr int testRunStreamsPerHost = 16;
// A server that answers 429, or 503 with Retry-After, is asked once more after the wait it
// names, when that is at most this long and fits the deadline.
inline constexpr int testRunLongestWaitS = 30;
inline QByteArray testRunUserAgent()
{
    return QByteArrayLiteral("Zelmora05/0.5 (link test)");
}

// ---- the archive's copies of dead pages
// The availability service asked for the nearest copy of a dead page: the page's address,
// percent-encoded, is appended to it.
inline QString archiveService()
{
    return QStringLiteral("https://archive.org/wayback/available?url=");
}
// The service is asked as a page is fetched, within limits of its own: a few questions at
// once, and an answer of a few kilobytes (a real one is a few hundred bytes).
inline constexpr int archiveTimeoutMs = 20'000;
inline constexpr int archiveDeadlineMs = 30'000;
inline constexpr qint64 archiveByteCap = 64 * 1024;
inline constexpr int archiveParallel = 4;

// ---- the history of the links, shared by the window and zlmr
// How long a write waits for the other program's write: the window holds still meanwhile, so
// it waits little; zlmr can wait longer.
inline constexpr int historyWaitMs = 1'000;
inline constexpr int historyCliWaitMs = 5'000;

// ---- help window: its shop links and the details quoted in the help text

inline QString notebookShopAddress()
{
    return QStringLiteral("http://shop.example.net/notebooks/");
}
inline QString monitorShopAddress()
{
    return QStringLiteral("http://shop.example.net/monitors/prices.html");
}

inline QString contactAddress()
{
    return QStringLiteral("zelmora05@example.org");
}
inline QString programWebAddress()
{
    return QStringLiteral("http://zelmora.example.org/");
}
// Four purses of the payment system and the E-gold account the help text asks donations to.
inline QStringList paymentPurses()
{
    return {QStringLiteral("Z000000000001"), QStringLiteral("R000000000002"),
            QStringLiteral("E000000000003"), QStringLiteral("U000000000004")};
}
inline QString egoldAccount()
{
    return QStringLiteral("0000005");
}

} // namespace Settings
