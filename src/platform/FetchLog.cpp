#include "platform/FetchLog.h"

#include "platform/CurlError.h"

Q_LOGGING_CATEGORY(lcFetch, "zelmora.fetch", QtInfoMsg)

namespace FetchLog {

void failed(const CurlError& error)
{
    if (!error.isNull())
        qCDebug(lcFetch).noquote() << error.text();
}

} // namespace FetchLog
