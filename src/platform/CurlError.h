#pragma once

#include <QString>

#include <curl/curl.h>

// A call into curl that failed, in words: the call (with the option it refused) and curl's
// own name for what went wrong, as curl_easy_strerror and curl_multi_strerror give it. Null
// when the call succeeded.
class CurlError
{
public:
    CurlError() = default;
    // call: "curl_multi_add_handle", "curl_easy_setopt(CURLOPT_URL)"...
    static CurlError of(const char* call, CURLcode code)
    {
        return code == CURLE_OK ? CurlError() : failed(QLatin1String(call), code);
    }
    static CurlError of(const char* call, CURLMcode code)
    {
        return code == CURLM_OK ? CurlError() : failed(QLatin1String(call), code);
    }
    // A failure curl has no code for.
    static CurlError because(const QString& text) { return CurlError(text); }
    static CurlError failed(const QString& call, CURLcode code);
    static CurlError failed(const QString& call, CURLMcode code);

    bool isNull() const { return m_text.isEmpty(); }
    // "curl_multi_add_handle: Invalid easy handle"
    const QString& text() const { return m_text; }

private:
    explicit CurlError(const QString& text) : m_text(text) {}

    QString m_text;
};
