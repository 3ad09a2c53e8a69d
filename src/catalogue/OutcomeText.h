#pragma once

#include "catalogue/CheckOutcome.h"

#include <QString>

// The words for what a fetch found, the same in the window and in zlmr.
namespace OutcomeText {

// What was found, without the mark: "HTTP 404 · 3 KB · 120 ms — no error title",
// "connection refused".
QString words(const CheckOutcome& outcome);

// With the mark, as a row's tooltip shows it: "HTTP 404 · 3 KB · 120 ms — no error title: +",
// "not marked: connection refused".
QString line(const CheckOutcome& outcome);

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
