#include "catalogue/OutcomeText.h"

#include <QDateTime>
#include <QStringList>

namespace OutcomeText {

namespace {

QString failureWords(const CheckOutcome& outcome);

using Failure = CheckOutcome::Failure;

const QString dot = QStringLiteral(" · ");

// "20 s", "1.5 s": a limit as it was set.
QString limit(int ms)
{
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', ms % 100 == 0 ? 1 : 2);
}

// A scheme as a link spells it, with its colon, kept short.
QString scheme(const QString& text)
{
    return text.isEmpty() ? QString() : text.left(32) + u':';
}

QString failureWords(const CheckOutcome& outcome)
{
    switch (outcome.failure) {
    case Failure::None:
        break;
    case Failure::HostNotFound:
        return QStringLiteral("host not found");
    case Failure::ConnectionRefused:
        return QStringLiteral("connection refused");
    case Failure::NoAnswer:
        return QStringLiteral("no answer within %1").arg(limit(outcome.waitedMs));
    case Failure::Tls:
        return outcome.detail.isEmpty() ? QStringLiteral("TLS error")
                                        : QStringLiteral("TLS error: ") + bounded(outcome.detail);
    case Failure::RedirectLoop:
        return outcome.detail.isEmpty() ? QStringLiteral("redirect loop")
                                        : QStringLiteral("redirect loop (%1)").arg(outcome.detail);
    case Failure::RedirectLessSafe:
        return QStringLiteral("redirected from https to http");
    case Failure::RedirectNotWeb:
        return outcome.detail.isEmpty()
                   ? QStringLiteral("redirected to an address that is not a web page")
                   : QStringLiteral("redirected to an address that is not a web page (%1)")
                         .arg(scheme(outcome.detail));
    case Failure::NotWebAddress:
        return outcome.detail.isEmpty()
                   ? QStringLiteral("not a web address")
                   : QStringLiteral("not a web address (%1)").arg(scheme(outcome.detail));
    case Failure::MailAddress:
        return QStringLiteral("not a web address (an e-mail address)");
    case Failure::Ftp:
        return QStringLiteral("ftp links are not tested");
    case Failure::Broken:
        return outcome.detail.isEmpty() ? QStringLiteral("connection failed")
                                        : bounded(outcome.detail);
    case Failure::Stopped:
        return QStringLiteral("stopped");
    case Failure::Proxy:
        return outcome.detail.isEmpty() ? QStringLiteral("proxy error")
                                        : QStringLiteral("proxy error: ") + bounded(outcome.detail);
    case Failure::AskedToWait:
        if (outcome.waitedMs < 0)
            return QStringLiteral("the server asked to wait (HTTP %1)").arg(outcome.httpStatus);
        return QStringLiteral("the server asked to wait (HTTP %1, %2)")
            .arg(outcome.httpStatus)
            .arg(limit(outcome.waitedMs));
    case Failure::Excluded:
        return QStringLiteral("excluded");
    case Failure::Recent:
        return QStringLiteral("alive, checked ") + ago(outcome.lastChecked) +
               (outcome.moved ? dot + QStringLiteral("moved to ") + bounded(outcome.finalAddress)
                              : QString());
    }
    return QStringLiteral("no page");
}

} // namespace

QString bounded(const QString& text)
{
    if (text.size() <= maxShown)
        return text;
    qsizetype cut = maxShown;
    // Never half a character.
    if (text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString size(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((bytes + 512) / 1024);
    const double mib = double(bytes) / (1024.0 * 1024.0);
    if (mib >= 10 || bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(qRound64(mib));
    return QStringLiteral("%1 MB").arg(mib, 0, 'f', 1);
}

QString duration(qint64 ms)
{
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    return seconds(ms);
}

QString seconds(qint64 ms)
{
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
}

QString words(const CheckOutcome& outcome)
{
    if (!outcome.arrived)
        return failureWords(outcome);
    QString text = QStringLiteral("HTTP %1").arg(outcome.httpStatus) + dot +
                   size(outcome.bytesRead) + dot + duration(outcome.elapsedMs);
    if (!outcome.finalAddress.isEmpty())
        text += dot +
                (outcome.moved ? QStringLiteral("moved to ") : QStringLiteral("redirected to ")) +
                bounded(outcome.finalAddress);
    if (outcome.deadStatus)
        text += outcome.markerFound ? QStringLiteral(" — error status, error title found")
                                    : QStringLiteral(" — error status");
    else
        text += outcome.markerFound ? QStringLiteral(" — error title found")
                                    : QStringLiteral(" — no error title");
    return text;
}

QString line(const CheckOutcome& outcome)
{
    QString text = outcome.mark() ? words(outcome) + QStringLiteral(": ") + *outcome.mark()
                                  : QStringLiteral("not marked: ") + words(outcome);
    for (const QString& note : notes(outcome))
        text += u'\n' + note;
    return text;
}

QString reasonName(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return QString();
    case Failure::HostNotFound:
        return QStringLiteral("host not found");
    case Failure::ConnectionRefused:
        return QStringLiteral("refused");
    case Failure::NoAnswer:
        return QStringLiteral("no answer");
    case Failure::Tls:
        return QStringLiteral("TLS error");
    case Failure::RedirectLoop:
        return QStringLiteral("redirect loop");
    case Failure::RedirectNotWeb:
        return QStringLiteral("redirect to no web page");
    case Failure::RedirectLessSafe:
        return QStringLiteral("redirect to http");
    case Failure::NotWebAddress:
        return QStringLiteral("not a web address");
    case Failure::MailAddress:
        return QStringLiteral("e-mail address");
    case Failure::Ftp:
        return QStringLiteral("ftp");
    case Failure::Broken:
        return QStringLiteral("connection failed");
    case Failure::Stopped:
        return QStringLiteral("stopped");
    case Failure::Proxy:
        return QStringLiteral("proxy");
    case Failure::AskedToWait:
        return QStringLiteral("asked to wait");
    case Failure::Excluded:
        return QStringLiteral("excluded");
    case Failure::Recent:
        return QStringLiteral("alive lately");
    }
    return QString();
}

QString reasonKey(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return QString();
    case Failure::HostNotFound:
        return QStringLiteral("host-not-found");
    case Failure::ConnectionRefused:
        return QStringLiteral("refused");
    case Failure::NoAnswer:
        return QStringLiteral("no-answer");
    case Failure::Tls:
        return QStringLiteral("tls");
    case Failure::RedirectLoop:
        return QStringLiteral("redirect-loop");
    case Failure::RedirectNotWeb:
        return QStringLiteral("redirect-not-web");
    case Failure::RedirectLessSafe:
        return QStringLiteral("redirect-to-http");
    case Failure::NotWebAddress:
        return QStringLiteral("not-web");
    case Failure::MailAddress:
        return QStringLiteral("mail-address");
    case Failure::Ftp:
        return QStringLiteral("ftp");
    case Failure::Broken:
        return QStringLiteral("connection-failed");
    case Failure::Stopped:
        return QStringLiteral("stopped");
    case Failure::Proxy:
        return QStringLiteral("proxy");
    case Failure::AskedToWait:
        return QStringLiteral("asked-to-wait");
    case Failure::Excluded:
        return QStringLiteral("excluded");
    case Failure::Recent:
        return QStringLiteral("recent");
    }
    return QString();
}

QString date(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).date().toString(Qt::ISODate);
}

QString timestamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

QString ago(qint64 ms, qint64 now)
{
    const qint64 minutes = std::max<qint64>(now - ms, 0) / 60'000;
    const auto count = [](qint64 n, const char* one, const char* many) {
        return n == 1 ? QString::fromLatin1(one)
                      : QStringLiteral("%1 %2").arg(n).arg(QLatin1String(many));
    };
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return count(minutes, "a minute", "minutes") + QStringLiteral(" ago");
    if (minutes < 24 * 60)
        return count(minutes / 60, "an hour", "hours") + QStringLiteral(" ago");
    return count(minutes / (24 * 60), "a day", "days") + QStringLiteral(" ago");
}

QString ago(qint64 ms)
{
    return ago(ms, QDateTime::currentMSecsSinceEpoch());
}

QString history(const CheckOutcome& outcome)
{
    if (outcome.lastChecked == 0 || outcome.failedRuns <= 0)
        return QString();
    if (outcome.failedRuns == 1)
        return QStringLiteral("failed once");
    return QStringLiteral("dead since %1, %2 runs")
        .arg(date(outcome.failingSince))
        .arg(outcome.failedRuns);
}

QString archive(const CheckOutcome& outcome)
{
    switch (outcome.archive) {
    case CheckOutcome::Archive::NotAsked:
        break;
    case CheckOutcome::Archive::Found:
        if (outcome.archivedAt <= 0)
            return QStringLiteral("archived copy: ") + bounded(outcome.archivedCopy);
        // The archive's own day, as its address names it.
        return QStringLiteral("archived copy of %1: %2")
            .arg(QDateTime::fromMSecsSinceEpoch(outcome.archivedAt, Qt::UTC)
                     .date()
                     .toString(Qt::ISODate),
                 bounded(outcome.archivedCopy));
    case CheckOutcome::Archive::NotFound:
        return QStringLiteral("no archived copy");
    case CheckOutcome::Archive::Failed:
        return QStringLiteral("the archive could not be asked: ") + bounded(outcome.archiveProblem);
    }
    return QString();
}

QStringList notes(const CheckOutcome& outcome)
{
    QStringList found;
    for (const QString& note : {history(outcome), archive(outcome)}) {
        if (!note.isEmpty())
            found.append(note);
    }
    return found;
}

QString full(const CheckOutcome& outcome)
{
    return (QStringList{words(outcome)} + notes(outcome)).join(dot);
}

} // namespace OutcomeText
