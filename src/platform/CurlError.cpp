#include "platform/CurlError.h"

CurlError CurlError::failed(const QString& call, CURLcode code)
{
    return CurlError(call + QLatin1String(": ") + QString::fromUtf8(curl_easy_strerror(code)));
}

CurlError CurlError::failed(const QString& call, CURLMcode code)
{
    return CurlError(call + QLatin1String(": ") + QString::fromUtf8(curl_multi_strerror(code)));
}
