#include "platform/EasyOptions.h"

#include "platform/FetchLog.h"

namespace {

QString call(CURLoption option)
{
    return QLatin1String("curl_easy_setopt(") + EasyOptions::nameOf(option) + u')';
}

} // namespace

QString EasyOptions::nameOf(CURLoption option)
{
    // curl knows its own options by name; one it does not know, by number.
    if (const curl_easyoption* known = curl_easy_option_by_id(option))
        return QLatin1String("CURLOPT_") + QLatin1String(known->name);
    return QStringLiteral("option %1").arg(int(option));
}

void EasyOptions::refused(CURLoption option, CURLcode code)
{
    const CurlError error = CurlError::failed(call(option), code);
    FetchLog::failed(error);
    if (m_error.isNull())
        m_error = error;
}

void EasyOptions::doneWithout(CURLoption option, CURLcode code)
{
    FetchLog::failed(CurlError::failed(call(option), code));
}
