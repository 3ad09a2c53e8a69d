#pragma once

#include "catalogue/CheckOutcome.h"

#include <QString>
#include <QStringList>

// The words for what a fetch found, the same in the window and in zlmr.
namespace OutcomeText {

// What was found, without the mark: "HTTP 404 · 3 KB · 120 ms — no error title",
// "connection refused".
QString words(const CheckOutcome& outcome);

// With the mark, as a row's tooltip shows it: "HTTP 404 · 3 KB · 120 ms — no error title: +",
// "not marked: connection refused"; the notes follow, a line each.
QString line(const CheckOutcome& outcome);

// What the history and the archive add, each in a few words: "dead since 2026-12-01, 3 runs"
// or "failed once"; "archived copy of 2013-09-19: http://...".
QString history(const CheckOutcome& outcome);
QString archive(const CheckOutcome& outcome);
QStringList notes(const CheckOutcome& outcome);
// The words and the notes on one line, as zlmr prints them.
QString full(const CheckOutcome& outcome);

// A local date, "2026-12-01"; a time in UTC as scripts read it, "2026-12-01T08:30:00Z".
QString date(qint64 msSinceEpoch);
QString timestamp(qint64 msSinceEpoch);
// How long ago, roughly: "just now", "5 minutes ago", "an hour ago", "2 days ago".
QString ago(qint64 msSinceEpoch, qint64 now);
QString ago(qint64 msSinceEpoch);

// A failure in a word or two, for the summary of a run ("refused", "no answer").
QString reasonName(CheckOutcome::Failure failure);
// A failure as a fixed name for scripts ("refused", "no-answer"); "" for None.
QString reasonKey(CheckOutcome::Failure failure);

// "512 B", "3 KB", "1.5 MB".
QString size(qint64 bytes);
// "120 ms", "1.2 s".
QString duration(qint64 ms);
// "36.8 s".
QString seconds(qint64 ms);

// At most this many characters of an address or a server's text go into an outcome: a link
// of megabytes must not make a tooltip of megabytes.
inline constexpr qsizetype maxShown = 2048;
// text cut to maxShown characters, with an ellipsis after a cut.
QString bounded(const QString& text);

} // namespace OutcomeText
