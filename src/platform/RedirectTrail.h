#pragma once

#include "platform/PageFetch.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

// The redirects of one fetch, followed by the fetch's rules: only to another web address,
// never from https to http, never round in a loop, at most so many. A redirect that is not
// followed is a failed fetch, not a page. Some sites send a first visitor round once to set a
// cookie and look for it on the way back, so the cookies set along the way go with the later
// requests to the same host, and a loop is an address asked for again with the same cookies.
class RedirectTrail
{
public:
    // An http or https address with a host.
    static bool isWebAddress(const QUrl& url);

    // Where a redirect leads, or why it is not followed.
    struct Step
    {
        QUrl target;
        PageFetch::Failure failure = PageFetch::Failure::None;
        // RedirectNotWeb: the scheme it led to.
        QString detail;
    };
    // The redirect from the address asked for, to location, whose response set setCookies.
    Step follow(const QUrl& from, const QByteArray& location, const QList<QByteArray>& setCookies);

    // Redirects followed so far.
    int count() const { return m_redirects; }
    bool hasCookies() const { return !m_cookies.isEmpty(); }
    // The cookies for a request to url, as a Cookie field's value.
    QByteArray cookieHeader(const QUrl& url) const;

private:
    void keepCookies(const QUrl& from, const QList<QByteArray>& setCookies);
    QString visitOf(const QUrl& url) const;

    // Each address asked for, with the cookies it was asked with.
    QStringList m_visited;
    // Set along the redirects, by host.
    QHash<QString, QMap<QByteArray, QByteArray>> m_cookies;
    int m_redirects = 0;
};
