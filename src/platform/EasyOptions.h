#pragma once

#include "platform/CurlError.h"

#include <curl/curl.h>

#include <type_traits>

// Sets the options of an easy handle and keeps the first that curl refused: an option this
// libcurl lacks, or a value it does not take. A fetch that would go out without one of the
// options it needs fails instead, in curl's words.
class EasyOptions
{
public:
    explicit EasyOptions(CURL* easy) : m_easy(easy) {}

    // An option the fetch needs.
    template <typename Value> void set(CURLoption option, Value value)
    {
        checkType<Value>();
        if (const CURLcode code = curl_easy_setopt(m_easy, option, value); code != CURLE_OK)
            refused(option, code);
    }
    // An option the fetch does well without where this libcurl lacks it (HTTP/2, say): a
    // refusal goes to the fetch's log only.
    template <typename Value> void prefer(CURLoption option, Value value)
    {
        checkType<Value>();
        if (const CURLcode code = curl_easy_setopt(m_easy, option, value); code != CURLE_OK)
            doneWithout(option, code);
    }

    // The first refusal of an option the fetch needs; null when curl took them all.
    const CurlError& error() const { return m_error; }

    // "CURLOPT_URL", as curl names the option.
    static QString nameOf(CURLoption option);

private:
    // curl reads the value as its option's type says: a long, a curl_off_t or a pointer, never
    // an int or a bool.
    template <typename Value> static constexpr void checkType()
    {
        static_assert(std::is_same_v<Value, long> || std::is_same_v<Value, curl_off_t> ||
                          std::is_pointer_v<Value> || std::is_null_pointer_v<Value>,
                      "curl takes a long, a curl_off_t or a pointer");
    }
    void refused(CURLoption option, CURLcode code);
    void doneWithout(CURLoption option, CURLcode code);

    CURL* m_easy;
    CurlError m_error;
};
