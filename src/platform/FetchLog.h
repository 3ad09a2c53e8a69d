#pragma once

#include "platform/PageFetch.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringView>

#include <curl/curl.h>

class CurlError;

// The fetch's log, the category "zelmora.fetch": off unless asked for (zlmr check --verbose,
// or QT_LOGGING_RULES="zelmora.fetch.debug=true"), it tells why a fetch went as it did, a line
// for each event: the requests, with the proxy they went through; each answer's status,
// protocol and connection (new or reused) with its times; the redirects; how the fetch ended;
// and what curl failed to do. Credentials in an address or a proxy never show.
Q_DECLARE_LOGGING_CATEGORY(lcFetch)

namespace FetchLog {

// The category's name. A filter of the categories compares names with it: asking lcFetch()
// for its name from inside the filter would make the category anew while it is being made.
inline constexpr char categoryName[] = "zelmora.fetch";

// A call into curl that failed where no fetch could fail with it (inside curl's callbacks, as
// a fetch is cleared away), or an option a fetch does without.
void failed(const CurlError& error);

// What the fetches share, such as the certificate store read for a run: a line of its own.
void note(const QString& text);

// One event of the fetch numbered fetch: "#12 text".
void event(quint64 fetch, const QString& text);
// What came back to a request curl is done with on easy: the status (0 for none), the
// protocol, whether the connection was new, reused or never made, and curl's times; then its
// own words, where they tell something.
void answer(quint64 fetch, CURL* easy, int status, const QString& curlWords);

// An address (or a proxy) as the log shows it: the user name and password it may carry masked
// ("http://***@proxy.example:3128"), and cut short past 2,000 characters.
QString printable(QStringView address);

// What the log calls a failure.
QString nameOf(PageFetch::Failure failure);

} // namespace FetchLog
