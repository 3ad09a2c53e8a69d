#pragma once

#include <QChar>
#include <QString>

#include <optional>

// What fetching one link found, and the mark it earns. Kept with the open catalogue after a
// run, so that a row can say why it got its mark or none.
struct CheckOutcome
{
    // Why no page came back.
    enum class Failure {
        None,
        HostNotFound,
        ConnectionRefused,
        // Nothing came for the time-out, or no response before the deadline (waitedMs).
        NoAnswer,
        // The secure connection failed (detail: the TLS layer's own words).
        Tls,
        // Round in a loop (detail: "too many redirects" when it went on and on).
        RedirectLoop,
        // A redirect led to an address that is no web page (detail: its scheme).
        RedirectNotWeb,
        // A redirect led from https to plain http.
        RedirectLessSafe,
        // The link is no web address (detail: its scheme; empty for a link that reads as no
        // address at all).
        NotWebAddress,
        // An e-mail address written without "mailto:".
        MailAddress,
        // ftp pages are not fetched.
        Ftp,
        // Any other failure of the connection (detail: in words).
        Broken,
        // The run was stopped while the page was being fetched.
        Stopped,
        // The proxy failed or refused the request (detail: in words).
        Proxy,
        // 429, or 503 with Retry-After, and no page worth the wait (httpStatus, waitedMs: the
        // wait asked for in ms, -1 for none named).
        AskedToWait,
        // Left out of the run by the user's pattern.
        Excluded,
        // Not fetched: found alive lately (lastChecked tells when).
        Recent,
    };

    // Whether the archive was asked for a copy of the page, and what it said.
    enum class Archive {
        NotAsked,
        // Its nearest copy is archivedCopy, taken at archivedAt.
        Found,
        NotFound,
        // The archive could not be asked, or gave no answer to read (archiveProblem).
        Failed,
    };

    // A response came back, whatever its HTTP status.
    bool arrived = false;
    // The page carried the error marker "<TITLE>ERROR".
    bool markerFound = false;
    int httpStatus = 0;
    // The final status says the page is gone or broken (400 to 599, or outside the statuses
    // the run was told to accept).
    bool deadStatus = false;
    // Body bytes read (at most the byte cap).
    qint64 bytesRead = 0;
    // From the start of the fetch to its end.
    qint64 elapsedMs = 0;
    // Where the page came from in the end, when a redirect led there; empty otherwise.
    QString finalAddress;
    // The link has moved for good to finalAddress: every redirect on the way was permanent
    // (301 or 308) and the page there earned "+".
    bool moved = false;

    Failure failure = Failure::None;
    QString detail;
    // The limit that ran out, for NoAnswer.
    int waitedMs = 0;

    // What the history of the links knows after this run, in milliseconds since the epoch;
    // lastChecked 0: the history kept nothing of the link. failingSince is the first of the
    // failedRuns runs in a row that failed, 0 while the link answers.
    qint64 lastChecked = 0;
    qint64 failingSince = 0;
    int failedRuns = 0;

    Archive archive = Archive::NotAsked;
    QString archivedCopy;
    qint64 archivedAt = 0;
    QString archiveProblem;

    // "+" for a page without the marker, "-" for one with it or with an error status, none
    // when no page came.
    std::optional<QChar> mark() const
    {
        if (!arrived)
            return std::nullopt;
        return markerFound || deadStatus ? QChar(u'-') : QChar(u'+');
    }

    // The link was one to test: a web page was asked for, or would have been. Mail addresses,
    // ftp and other links that are no web page, and links left out on purpose, were not.
    bool checked() const
    {
        return failure != Failure::NotWebAddress && failure != Failure::MailAddress &&
               failure != Failure::Ftp && failure != Failure::Excluded &&
               failure != Failure::Recent;
    }

    // The link is dead as far as this run can tell: its page carries "-", or no page came
    // for a reason of the link's own. A proxy that failed, a busy site, a stopped run or a
    // link not tested says nothing of the link itself.
    bool dead() const
    {
        if (arrived)
            return mark() == QChar(u'-');
        switch (failure) {
        case Failure::HostNotFound:
        case Failure::ConnectionRefused:
        case Failure::NoAnswer:
        case Failure::Tls:
        case Failure::RedirectLoop:
        case Failure::RedirectNotWeb:
        case Failure::RedirectLessSafe:
        case Failure::Broken:
            return true;
        case Failure::None:
        case Failure::NotWebAddress:
        case Failure::MailAddress:
        case Failure::Ftp:
        case Failure::Excluded:
        case Failure::Recent:
        case Failure::Stopped:
        case Failure::Proxy:
        case Failure::AskedToWait:
            return false;
        }
        return false;
    }

    static CheckOutcome failed(Failure failure, const QString& detail = QString())
    {
        CheckOutcome outcome;
        outcome.failure = failure;
        outcome.detail = detail;
        return outcome;
    }
};
