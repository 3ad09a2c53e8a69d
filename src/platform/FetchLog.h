#pragma once

#include <QLoggingCategory>

class CurlError;

// The fetch's log, the category "zelmora.fetch": off unless asked for (zlmr check --verbose,
// or QT_LOGGING_RULES="zelmora.fetch.debug=true"), it tells why a fetch went as it did.
Q_DECLARE_LOGGING_CATEGORY(lcFetch)

namespace FetchLog {

// A call into curl that failed where no fetch could fail with it (inside curl's callbacks,
// as a fetch is cleared away), or an option a fetch does without.
void failed(const CurlError& error);

} // namespace FetchLog
